// The timeline player: plays a TimelineAsset on game time, binding each track to an object found by
// its path from this object (or set with SetBinding). The main system's completion timeline runs on it
// and waits until State() is no longer Playing.
#pragma once

#include "engine/anim/ClipBinding.h"
#include "engine/anim/TimelineAsset.h"
#include "engine/core/Component.h"

#include <memory>
#include <vector>

namespace engine {

class GameObject;
template <class T>
class TypeBuilder;

enum class PlayState { Paused, Playing };

// What happens at the end of the timeline.
enum class DirectorWrapMode {
    // Holds the last frame and keeps playing.
    Hold,
    Loop,
    // Shows the last frame, stops and rewinds to 0.
    None,
};

class PlayableDirector final : public Component {
public:
    PlayableDirector() = default;
    PlayableDirector(const PlayableDirector& other);

    // Starts or resumes from the current time (from 0 when at the end).
    void Play();
    // Stops and rewinds to 0; the tracks' objects keep their state.
    void Stop();
    void Pause();
    void Resume() { Play(); }
    // Applies every track at the current time now; fires no audio cue.
    void Evaluate();
    double Time() const { return time_; }
    void SetTime(double time);
    double Duration() const { return playableAsset ? playableAsset->duration : 0; }
    PlayState State() const { return state_; }

    // Binds track `index` to `object`, in place of the track's path.
    void SetBinding(size_t index, GameObject* object);
    GameObject* GetBinding(size_t index);

    std::shared_ptr<const TimelineAsset> playableAsset;
    // Plays when first enabled.
    bool playOnAwake = true;
    DirectorWrapMode extrapolationMode = DirectorWrapMode::None;

    void OnEnable() override;
    void OnDisable() override;

    // Called by the AnimationSystem each frame while this is active and enabled.
    void Advance(float deltaTime);

    static void Reflect(TypeBuilder<PlayableDirector>& t);

private:
    friend class AnimationSystem;
    struct Bound {
        Handle<GameObject> object;
        // Set by SetBinding; the path is not looked up then.
        bool explicit_ = false;
        ClipBinding pose;
    };
    void ResolveBindings();
    void ApplyTracks(double time);
    // Fires audio cues in (from, to], or [from, to] when `inclusive`.
    void FireCues(double from, double to, bool inclusive);

    std::vector<Bound> bindings_;
    std::shared_ptr<const TimelineAsset> boundAsset_;
    double time_ = 0;
    PlayState state_ = PlayState::Paused;
    // The next step also fires cues sitting exactly at the start time.
    bool cueStartInclusive_ = false;
    bool autoPlayDone_ = false;
    bool registered_ = false;
};

} // namespace engine
