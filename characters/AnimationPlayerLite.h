// Plays a clip it is handed on one of two animators: the visible mesh body, or the invisible
// virtual body an active ragdoll follows. After a play exactly the chosen animator is enabled.
#pragma once

#include "engine/anim/PlayableGraph.h"
#include "engine/core/Component.h"

#include <memory>

namespace engine {
class AnimationClip;
class Animator;
template <class T>
class TypeBuilder;
} // namespace engine

class AnimationPlayerLite : public engine::Component {
public:
    enum class AnimationType { meshBody = 0, virtualBody = 1 };

    // Throws std::invalid_argument for a type that is neither body.
    void Play(std::shared_ptr<const engine::AnimationClip> clip, AnimationType animationType);
    void Stop();
    void StopAnimator();
    // The mesh animator when present and enabled, else the virtual one when present and enabled.
    engine::Animator* ActiveAnimator() const;
    bool IsActiveAnimator() const { return ActiveAnimator() != nullptr; }
    const engine::AnimationClipPlayable& CurrentClip() const { return currentClip; }
    float AnimationSpeed() const { return animationSpeed; }
    void SetAnimationSpeed(float value) { animationSpeed = value; }

    engine::Handle<engine::Animator> meshBodyAnimator;
    engine::Handle<engine::Animator> virtualBodyAnimator;
    float animationSpeed = 1;

    static void Reflect(engine::TypeBuilder<AnimationPlayerLite>& t);

    void OnDestroy() override;

private:
    engine::PlayableGraph playableGraph;
    engine::AnimationClipPlayable currentClip;
};
