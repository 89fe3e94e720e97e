/*
 * Moves a clock along a timeline and turns each position into object states, poses, alpha values
 * and sound cues. Play registers the player with the scene's AnimationSystem, whose calls to
 * Advance move the clock, apply the tracks at the new time and fire the cues the step passed over.
 * Tracks and bindings_ share an index, and ApplyTracks refreshes the bindings before using them.
 * State tracks depend only on the time given, so Evaluate can repeat them, while cues depend on
 * the interval between two times.
 */
#include "engine/anim/PlayableDirector.h"

#include "engine/anim/AnimationSystem.h"
#include "engine/anim/TimelineTargets.h"
#include "engine/core/GameObject.h"
#include "engine/data/Reflection.h"

#include <algorithm>
#include <cmath>

namespace engine {

// Copies the settings only. The copy starts paused at 0 with no bindings, not registered and with
// its automatic start still to come, so it finds its own objects instead of driving those of the
// original.
PlayableDirector::PlayableDirector(const PlayableDirector& other)
    : Component(other), playableAsset(other.playableAsset), playOnAwake(other.playOnAwake),
      extrapolationMode(other.extrapolationMode) {}

void PlayableDirector::Play() {
    if (!playableAsset) return;
    // Under Hold the clock rests at the duration while still playing, so calling Play there starts
    // again from 0.
    if (time_ >= Duration()) time_ = 0;
    if (state_ != PlayState::Playing) cueStartInclusive_ = true;
    state_ = PlayState::Playing;
    // A disabled player is only marked as playing here; OnEnable does the registering later.
    if (IsActiveAndEnabled()) AnimationSystem::Of(gameObject()->GetScene())->Add(this);
}

void PlayableDirector::Stop() {
    state_ = PlayState::Paused;
    time_ = 0;
}

void PlayableDirector::Pause() {
    state_ = PlayState::Paused;
}

// Only moves the clock: objects change at the next Advance or Evaluate. A cue exactly at the new
// time fires on the next playing step.
void PlayableDirector::SetTime(double time) {
    time_ = std::clamp(time, 0.0, Duration());
    cueStartInclusive_ = true;
}

void PlayableDirector::Evaluate() {
    ApplyTracks(time_);
}

// The bindings are resolved first so that the list matches the current asset's tracks. A null
// object is kept as an explicit choice and leaves the track without a target instead of going back
// to its path. An index past the last track is ignored.
void PlayableDirector::SetBinding(size_t index, GameObject* object) {
    ResolveBindings();
    if (index >= bindings_.size()) return;
    bindings_[index].object.Reset(object);
    bindings_[index].explicit_ = true;
    bindings_[index].pose.Reset();
}

GameObject* PlayableDirector::GetBinding(size_t index) {
    ResolveBindings();
    return index < bindings_.size() ? bindings_[index].object.Get() : nullptr;
}

void PlayableDirector::OnEnable() {
    AnimationSystem::Of(gameObject()->GetScene())->Add(this);
    // Happens once per instance: OnDisable pauses, and enabling again does not restart playback.
    if (playOnAwake && !autoPlayDone_) {
        autoPlayDone_ = true;
        Play();
    }
}

void PlayableDirector::OnDisable() {
    // A player that cannot run is not playing, so nobody waits on it forever.
    state_ = PlayState::Paused;
}

void PlayableDirector::Advance(float deltaTime) {
    if (state_ != PlayState::Playing || !playableAsset) return;
    const double duration = Duration();
    const double from = time_;
    const bool inclusive = cueStartInclusive_;
    cueStartInclusive_ = false;
    time_ += deltaTime;
    if (time_ < duration) {
        ApplyTracks(time_);
        FireCues(from, time_, inclusive);
        return;
    }
    // The step reached the end. Under Hold, later steps start and finish at the duration with an
    // exclusive start, so the last cues do not repeat.
    switch (extrapolationMode) {
    case DirectorWrapMode::Hold:
        time_ = duration;
        ApplyTracks(time_);
        FireCues(from, time_, inclusive);
        break;
    case DirectorWrapMode::Loop:
        // The step is split at the seam. With duration 10, a step from 9.9 to 10.2 fires cues in
        // (9.9, 10], wraps the clock to 0.2, then fires those in [0, 0.2], including one at 0.
        FireCues(from, duration, inclusive);
        time_ = duration > 0 ? std::fmod(time_, duration) : 0;
        ApplyTracks(time_);
        FireCues(0, time_, true);
        break;
    case DirectorWrapMode::None:
        // The tracks are applied at the duration and not again after the rewind, so objects stay
        // on the last frame while the clock reads 0.
        ApplyTracks(duration);
        FireCues(from, duration, inclusive);
        state_ = PlayState::Paused;
        time_ = 0;
        break;
    }
}

// A new asset drops all bindings, explicit ones included, since their indices belonged to the old
// track list. Path bindings that are empty, or whose object was destroyed, are looked up again on
// each call, so an object created later is still picked up.
void PlayableDirector::ResolveBindings() {
    if (boundAsset_ != playableAsset) {
        bindings_.clear();
        boundAsset_ = playableAsset;
    }
    if (!playableAsset) return;
    bindings_.resize(playableAsset->tracks.size());
    for (size_t i = 0; i < bindings_.size(); ++i) {
        Bound& bound = bindings_[i];
        if (bound.explicit_ || bound.object) continue;
        Transform* found = transform()->Find(playableAsset->tracks[i].target);
        bound.object.Reset(found ? found->gameObject() : nullptr);
    }
}

void PlayableDirector::ApplyTracks(double time) {
    ResolveBindings();
    if (!playableAsset) return;
    const auto& tracks = playableAsset->tracks;
    for (size_t i = 0; i < tracks.size() && i < bindings_.size(); ++i) {
        const TimelineTrack& track = tracks[i];
        GameObject* object = bindings_[i].object.Get();
        if (track.muted || !object) continue;
        switch (track.type) {
        case TrackType::Activation: {
            // A clip covers [start, end); the one that ends the timeline also covers its last instant.
            bool inside = false;
            // With duration 5, a clip from 3 to 5 is still on at time 5, while one from 1 to 3 is
            // already off at 3.
            for (const TimelineClip& clip : track.clips) {
                const double end = clip.start + clip.duration;
                inside = inside ||
                         (time >= clip.start && (time < end || (time >= Duration() && end >= Duration())));
            }
            if (object->ActiveSelf() != inside) object->SetActive(inside);
            break;
        }
        case TrackType::Animation: {
            const TimelineClip* current = nullptr;
            // Both ends count, and the last match in list order wins where clips overlap or touch.
            // Between clips nothing is posed, so the hierarchy keeps its last pose.
            for (const TimelineClip& clip : track.clips)
                if (time >= clip.start && time <= clip.start + clip.duration) current = &clip;
            if (!current || !current->clip) break;
            Bound& bound = bindings_[i];
            bound.pose.Bind(object->transform(), current->clip);
            // With start 3, clipIn 0.5 and speed 2, timeline time 4 gives clip time 0.5 + 1 * 2 =
            // 2.5.
            const double local = current->clipIn + (time - current->start) * current->speed;
            bound.pose.Apply(current->clip->LocalTime(local));
            break;
        }
        case TrackType::Alpha:
            if (auto* target = object->GetComponent<ITimelineAlphaTarget>())
                target->SetTimelineAlpha(track.alpha.Evaluate(static_cast<float>(time)));
            break;
        case TrackType::Audio:
            break;
        }
    }
}

// The open start keeps neighbouring steps from firing a cue twice: one at 2.0 belongs to the step
// that ends at 2.0, not to the one that begins there. Targets come from the bindings as last
// resolved.
void PlayableDirector::FireCues(double from, double to, bool inclusive) {
    if (!playableAsset) return;
    const auto& tracks = playableAsset->tracks;
    for (size_t i = 0; i < tracks.size() && i < bindings_.size(); ++i) {
        const TimelineTrack& track = tracks[i];
        if (track.type != TrackType::Audio || track.muted) continue;
        GameObject* object = bindings_[i].object.Get();
        auto* target = object ? object->GetComponent<ITimelineAudioTarget>() : nullptr;
        if (!target) continue;
        for (const TimelineCue& cue : track.cues)
            if ((cue.time > from || (inclusive && cue.time == from)) && cue.time <= to)
                target->PlayTimelineCue(cue.clip);
    }
}

void PlayableDirector::Reflect(TypeBuilder<PlayableDirector>& t) {
    t.Field("playableAsset", &PlayableDirector::playableAsset)
        .Field("playOnAwake", &PlayableDirector::playOnAwake)
        .Field("extrapolationMode", &PlayableDirector::extrapolationMode)
        .Method("Play", &PlayableDirector::Play)
        .Method("Stop", &PlayableDirector::Stop)
        .Method("Pause", &PlayableDirector::Pause)
        .Method("Resume", &PlayableDirector::Resume)
        .Method("Evaluate", &PlayableDirector::Evaluate);
}

} // namespace engine
