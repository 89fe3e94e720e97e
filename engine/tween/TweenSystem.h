// Steps a scene's tweens: Normal and Unscaled ones every frame after the components' updates,
// Fixed ones at every fixed step. Tweens whose target is destroyed are killed at their next step.
#pragma once

#include "engine/core/Scene.h"
#include "engine/tween/Tween.h"

#include <memory>
#include <vector>

namespace engine {

class TweenSystem final : public SceneSystem {
public:
    // Runs before the animation system, so an animated pose wins over a tween on the same bone.
    static constexpr int ORDER = -10;

    // The scene's tween system, added when missing. Adding a system while the scene runs its
    // systems is unsafe, so scenes that tween should add one up front.
    static TweenSystem* Of(Scene* scene);
    // Hands a new tween to `scene`'s system; without a scene it logs a warning and the tween
    // only moves when its owner steps it.
    static void Register(const std::shared_ptr<Tween>& tween, Scene* scene);

    // Room for the tweens alive at once in a busy level (a boss's block wave has some fifty),
    // so that starting them allocates no list.
    static constexpr size_t RESERVED = 256;

    TweenSystem() { tweens_.reserve(RESERVED); }
    int Order() const override { return ORDER; }
    void Add(std::shared_ptr<Tween> tween);
    // Kills the tweens driving `target`; returns how many.
    int Kill(const Transform* target, bool complete = false);
    void KillAll(bool complete = false);
    // Tweens stepped by this system that are still alive.
    size_t ActiveCount() const;

    void OnFixedStep(float dt) override;
    void OnUpdate() override;

private:
    void StepAll(UpdateType type, float dt, size_t count);
    void Compact();

    std::vector<std::shared_ptr<Tween>> tweens_;
    // True inside StepAll, when the list must not shrink.
    bool stepping_ = false;
};

} // namespace engine
