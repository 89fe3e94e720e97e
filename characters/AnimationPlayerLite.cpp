/*
 * Plays a clip supplied by the caller on either the mesh or the virtual animator. Play tears down
 * the old graph, disables both animators, picks one by type, starts the clip through playableGraph
 * and enables the chosen animator last. The choice itself is not stored: ActiveAnimator works it
 * out from the enabled flags.
 */
#include "characters/AnimationPlayerLite.h"

#include "engine/anim/Animator.h"
#include "engine/core/Log.h"
#include "engine/data/Reflection.h"

#include <stdexcept>

void AnimationPlayerLite::Play(std::shared_ptr<const engine::AnimationClip> clip,
                               AnimationType animationType) {
    // 1-2.
    if (!meshBodyAnimator.Get() && !virtualBodyAnimator.Get()) {
        // With neither animator present, the call returns before anything is stopped. The failures
        // further down come after the stop, so they leave both bodies without playback.
        engine::Log::Error("Animator is not assigned.");
        return;
    }
    Stop();
    StopAnimator();
    // 3.
    engine::Animator* animator = nullptr;
    switch (animationType) {
    case AnimationType::meshBody:
        animator = meshBodyAnimator.Get();
        break;
    case AnimationType::virtualBody:
        animator = virtualBodyAnimator.Get();
        break;
    default:
        // Reached only by a number cast to the enum, such as 2. The old graph and both animators
        // are already off by then.
        throw std::invalid_argument("AnimationPlayerLite.Play: unknown animation type");
    }
    // The chosen body has no animator: nothing to play on.
    if (!animator) {
        engine::Log::Error("Animator is not assigned.");
        return;
    }
    // 4-5.
    currentClip = engine::PlayClip(animator, std::move(clip), playableGraph);
    if (currentClip.IsValid()) {
        currentClip.SetTime(0);
        // The speed is read only here, so SetAnimationSpeed takes effect at the next Play, not on
        // the running clip.
        currentClip.SetSpeed(animationSpeed);
        currentClip.SetApplyFootIK(false);
        currentClip.SetApplyPlayableIK(false);
    }
    animator->SetEnabled(true);
}

void AnimationPlayerLite::Stop() {
    if (!playableGraph.IsValid()) return;
    playableGraph.Destroy();
    playableGraph = engine::PlayableGraph();
}

void AnimationPlayerLite::StopAnimator() {
    if (engine::Animator* mesh = meshBodyAnimator.Get()) mesh->SetEnabled(false);
    if (engine::Animator* virtualBody = virtualBodyAnimator.Get()) virtualBody->SetEnabled(false);
}

engine::Animator* AnimationPlayerLite::ActiveAnimator() const {
    // The mesh is asked first, so it wins if other code has enabled both animators.
    if (engine::Animator* mesh = meshBodyAnimator.Get(); mesh && mesh->Enabled()) return mesh;
    if (engine::Animator* virtualBody = virtualBodyAnimator.Get(); virtualBody && virtualBody->Enabled())
        return virtualBody;
    return nullptr;
}

void AnimationPlayerLite::OnDestroy() {
    Stop();
    meshBodyAnimator.Reset();
    virtualBodyAnimator.Reset();
}

void AnimationPlayerLite::Reflect(engine::TypeBuilder<AnimationPlayerLite>& t) {
    t.Field("meshBodyAnimator", &AnimationPlayerLite::meshBodyAnimator)
        .Field("virtualBodyAnimator", &AnimationPlayerLite::virtualBodyAnimator)
        .Field("animationSpeed", &AnimationPlayerLite::animationSpeed);
}
