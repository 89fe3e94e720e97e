// The body standing for the player at the camera, toward which a boss throws blocks: a block that
// hits it ends its flight at once, shakes the camera hard and plays the damage indicator.
#pragma once

#include "engine/core/Component.h"

namespace engine {
class UIAnimation;
struct Collision;
template <class T>
class TypeBuilder;
} // namespace engine

// Something thrown at the player whose running move animation can be completed at once (the
// boss's voxel blocks implement it).
class IPlayerProjectile {
public:
    virtual ~IPlayerProjectile() = default;
    // Completes the running move animation now and forgets it; false when none was running.
    virtual bool CompleteMoveAnimation() = 0;
};

class Player : public engine::Component {
public:
    static constexpr float HIT_SHAKE_DURATION = 0.3f;
    static constexpr float HIT_SHAKE_AMOUNT = 3.0f;

    // Played on every block hit.
    engine::Handle<engine::UIAnimation> _damageUIAnimation;

    static void Reflect(engine::TypeBuilder<Player>& t);

    void OnCollisionEnter(const engine::Collision& collision) override;
    // Stands where the main camera is, wherever the level's framing put it: blocks fly at the camera.
    void FixedUpdate() override;
};
