// Scales the world's gravity while it lives (slow-falling or heavy levels). Several may be live at
// once: they multiply, and whichever goes first, the gravity left is that of the ones still live.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {
template <class T>
class TypeBuilder;
}

class GravityModifier : public engine::Component {
public:
    static void Reflect(engine::TypeBuilder<GravityModifier>& t);

    GravityModifier() = default;
    // A copy takes the factor; it applies it at its own first frame.
    GravityModifier(const GravityModifier& other);

    void Start() override;
    void OnDestroy() override;

    float gravityModifier = 1.0f;

private:
    // World gravity when this one applied.
    engine::Vector3 defaultGravity{0.0f};
    bool applied = false;
};
