// Throws a body into the level on request: the body is held kinematic until the first Launch,
// then released with an impulse along its parent's up axis. Bound to a level event in level data.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Task.h"
#include "engine/data/Reflection.h"

namespace engine {
class Rigidbody;
}

namespace Corvane {

class Launcher : public engine::Component {
public:
    // Only the first request throws.
    void Launch();
    bool IsLaunched() const { return isLaunched; }

    engine::Handle<engine::Rigidbody> contentBody;
    // Impulse magnitude.
    float launchForce = 1;
    // Milliseconds of game time between the request and the throw.
    int launchDelay = 0;

    static void Reflect(engine::TypeBuilder<Launcher>& t);

    void Start() override;

private:
    engine::Task Throw();

    bool isLaunched = false;
};

} // namespace Corvane
