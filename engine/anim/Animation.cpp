/*
 * Plays one clip on the component's own hierarchy by keeping a clock that Advance moves on and
 * turns into a pose. Enabling the component adds it to the scene's AnimationSystem, which then
 * calls Advance. Play rewinds the clock, while Stop and disabling only clear the playing flag.
 */
#include "engine/anim/Animation.h"

#include "engine/anim/AnimationSystem.h"
#include "engine/core/GameObject.h"
#include "engine/data/Reflection.h"

namespace engine {

// Copies the settings only: the copy starts unregistered and stopped, with its automatic play
// still to come.
Animation::Animation(const Animation& other)
    : Component(other), clip(other.clip), playAutomatically(other.playAutomatically) {}

bool Animation::Play() {
    if (!clip) return false;
    time_ = 0;
    playing_ = true;
    if (IsActiveAndEnabled()) AnimationSystem::Of(gameObject()->GetScene())->Add(this);
    return true;
}

void Animation::Stop() {
    playing_ = false;
}

void Animation::Awake() {
    AnimationSystem::Of(gameObject()->GetScene());
}

void Animation::OnEnable() {
    AnimationSystem::Of(gameObject()->GetScene())->Add(this);
    // The flag is not reset on disable, so enabling the component again does not restart the clip.
    if (playAutomatically && !autoPlayDone_) {
        autoPlayDone_ = true;
        Play();
    }
}

void Animation::OnDisable() {
    playing_ = false;
}

void Animation::Advance(float deltaTime) {
    if (!playing_ || !clip) return;
    time_ += deltaTime;
    binding_.Bind(transform(), clip);
    // A clip that does not loop shows its last frame, then stops.
    if (!clip->IsLooping() && time_ >= clip->Length()) {
        binding_.Apply(clip->Length());
        playing_ = false;
        return;
    }
    binding_.Apply(clip->LocalTime(time_));
}

void Animation::Reflect(TypeBuilder<Animation>& t) {
    t.Field("clip", &Animation::clip)
        .Field("playAutomatically", &Animation::playAutomatically)
        .Method("Play", &Animation::Play)
        .Method("Stop", &Animation::Stop);
}

} // namespace engine
