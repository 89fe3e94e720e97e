/*
 * Plays one cached clip at a time on a single animator. Play loads the clip on demand, tears down
 * the graph left by an earlier call and has engine::PlayClip set up playableGraph for the new one.
 * Load and Preload fill the same map through the same path lookup and differ in what they report.
 * Paths come from one replaceable function shared by all players, or from the resource manager
 * while none is set.
 */
#include "characters/AnimationPlayer.h"

#include "engine/anim/AnimationClip.h"
#include "engine/anim/Animator.h"
#include "engine/core/Log.h"
#include "engine/data/Reflection.h"
#include "framework/MainSystem.h"
#include "framework/ResourceManager.h"

namespace {
// Built on the first call, so a source can be set even while other statics are still being
// initialised.
AnimationPlayer::PathSource& Source() {
    static AnimationPlayer::PathSource source;
    return source;
}

// A set source has the final word: an empty answer from it is not retried with the resource
// manager.
std::string AnimationPath(Corvane::AnimationsList name) {
    if (const auto& source = Source()) return source(name);
    // The playable build runs without a main system; its clips are then simply not found.
    Corvane::MainSystem* main = Corvane::MainSystem::Singleton();
    Corvane::ResourceManager* resources = main ? main->GetResourceManager() : nullptr;
    return resources ? resources->GetAnimationPath(name) : std::string();
}

std::string Named(Corvane::AnimationsList name) {
    return std::string(Corvane::NameOf(name));
}
} // namespace

void AnimationPlayer::SetPathSource(PathSource source) {
    Source() = std::move(source);
}

void AnimationPlayer::Play(Corvane::AnimationsList name) {
    engine::Animator* target = animator.Get();
    if (!target) {
        engine::Log::Error("Animator is not assigned.");
        return;
    }
    // Load returns nothing, so success is read back from the map below.
    if (!IsLoaded(name)) Load(name);
    auto it = animations.find(name);
    if (it == animations.end() || !it->second) {
        engine::Log::Error("Animation " + Named(name) + " is not loaded.");
        return;
    }
    // Comes after the clip check, so a failed request leaves the current clip playing, and before
    // PlayClip reuses playableGraph.
    Stop();
    engine::AnimationClipPlayable node = engine::PlayClip(target, it->second, playableGraph);
    node.SetTime(0);
    node.SetApplyFootIK(false);
    node.SetApplyPlayableIK(false);
}

void AnimationPlayer::Load(Corvane::AnimationsList name) {
    if (IsLoaded(name)) {
        engine::Log::Warning("Animation " + Named(name) + " is already loaded.");
        return;
    }
    const std::string path = AnimationPath(name);
    std::shared_ptr<engine::AnimationClip> clip = path.empty() ? nullptr : engine::AnimationClip::Load(path);
    // An unknown path and a failed read both end here as null. Nothing is cached, so a later call
    // tries again.
    if (!clip) {
        engine::Log::Error("Failed to load animation: " + Named(name));
        return;
    }
    animations.emplace(name, std::move(clip));
}

void AnimationPlayer::Preload(Corvane::AnimationsList name) {
    if (IsLoaded(name)) return;
    const std::string path = AnimationPath(name);
    if (path.empty()) return;
    if (std::shared_ptr<engine::AnimationClip> clip = engine::AnimationClip::Load(path))
        animations.emplace(name, std::move(clip));
}

void AnimationPlayer::Stop() {
    if (!playableGraph.IsValid()) return;
    playableGraph.Destroy();
    playableGraph = engine::PlayableGraph();
}

void AnimationPlayer::StopAnimator() {
    engine::Animator* target = animator.Get();
    if (!target) {
        engine::Log::Error("Animator is not assigned.");
        return;
    }
    target->SetEnabled(false);
}

bool AnimationPlayer::IsActiveAnimator() const {
    engine::Animator* target = animator.Get();
    return target && target->Enabled();
}

void AnimationPlayer::OnDestroy() {
    // The graph goes first, while the map still holds the clip it plays.
    Stop();
    animations.clear();
    animator.Reset();
}

void AnimationPlayer::Reflect(engine::TypeBuilder<AnimationPlayer>& t) {
    t.Field("animator", &AnimationPlayer::animator);
}
