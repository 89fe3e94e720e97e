// Spins its object at a constant rate about its Euler axes, per frame or per physics step
// (windmills, fans, rotating platforms). Replaces the authored rotation from the first update on.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {
template <class T>
class TypeBuilder;
}

class RotationAutomator : public engine::Component {
public:
    static void Reflect(engine::TypeBuilder<RotationAutomator>& t);

    void FixedUpdate() override;
    void Update() override;

    // Degrees per second.
    engine::Vector3 rotationSpeed{0.0f};
    bool isLocal = true;
    bool isUsePhysicsStep = false;

private:
    void Advance(float deltaTime);

    // Degrees turned so far.
    engine::Vector3 angle{0.0f};
};
