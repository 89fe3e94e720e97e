// Plays one clip on a scene object: volume, pitch, loop, playback time, play/stop/pause. The sound
// manager's channels each drive one. 2D by default; a spatial blend above 0 places it in the world.
// With no output device it keeps time itself from unscaled game time, so sound logic still runs.
#pragma once

#include "engine/core/Component.h"

#include <memory>

namespace engine {

class AudioClip;
template <class T>
class TypeBuilder;

class AudioSource : public Component {
public:
    AudioSource();
    // A copy takes the settings and the clip, not the playback.
    AudioSource(const AudioSource& other);
    ~AudioSource() override;

    const std::shared_ptr<AudioClip>& Clip() const { return clip_; }
    // Changing the clip stops playback.
    void SetClip(std::shared_ptr<AudioClip> clip);
    // Linear gain, clamped to 0..1.
    float Volume() const { return volume_; }
    void SetVolume(float volume);
    // Playback rate; clamped to 0.01..4 (OpenAL has no reverse or stopped pitch).
    float Pitch() const { return pitch_; }
    void SetPitch(float pitch);
    bool Loop() const { return loop_; }
    void SetLoop(bool loop);
    bool Mute() const { return mute_; }
    void SetMute(bool mute);
    // 0 = 2D (no attenuation, no panning), above 0 = placed at the object's position, rolling off
    // by that factor.
    float SpatialBlend() const { return spatialBlend_; }
    void SetSpatialBlend(float blend);

    // Playback position in seconds, within the clip. While stopped, the position the next Play
    // starts from.
    float Time() const;
    void SetTime(float seconds);
    // True while playing; false when paused, stopped, or after a non-looping clip has ended.
    bool IsPlaying() const;
    bool IsPaused() const;

    // Starts the clip from the set time (0 unless SetTime was called since it last stopped);
    // restarts a clip already playing.
    void Play();
    // Stops and rewinds to 0.
    void Stop();
    void Pause();
    // Resumes a paused clip where it was; does nothing otherwise.
    void UnPause();

    // Data files set the settings directly; this holds them to the ranges the setters allow.
    void Awake() override;
    void OnDisable() override;
    void OnDestroy() override;

    // Stops and gives the OpenAL source back; the audio system calls it for destroyed sources.
    void ReleaseOutput();
    // Engine side: the position of a placed source follows its object; called once per frame.
    void SyncPosition();
    // Engine side, around a device reset: remember the playback and drop the OpenAL source, then
    // rebuild it on the new output.
    void SuspendForReset();
    void ResumeAfterReset();

    static void Reflect(TypeBuilder<AudioSource>& t);

private:
    enum class State { Stopped, Playing, Paused };

    // The OpenAL source on the current output, made when first needed; 0 without an output.
    uint32_t EnsureAlSource();
    void ReleaseAlSource();
    void ApplySettings();
    bool HasLiveAlSource() const;
    State CurrentState() const;
    float ClipLength() const;
    // Position of a source without an OpenAL source, unwrapped, from when it started.
    double VirtualPosition() const;
    // The same, within the clip.
    float VirtualTime() const;
    // Re-anchors a running virtual position before pitch or loop change how it advances.
    void Rebase();
    void StartAt(float seconds, bool paused);

    std::shared_ptr<AudioClip> clip_;
    float volume_ = 1.0f;
    float pitch_ = 1.0f;
    bool loop_ = false;
    bool mute_ = false;
    float spatialBlend_ = 0.0f;

    uint32_t alSource_ = 0;
    uint64_t alGeneration_ = 0;
    // Position the next Play starts from; set by SetTime while stopped.
    float startTime_ = 0.0f;
    // Without an OpenAL source: what was asked, and the unscaled time and position it was asked at.
    State virtualState_ = State::Stopped;
    double virtualSince_ = 0.0;
    double virtualOffset_ = 0.0;
    // Playback captured across a device reset.
    State suspendedState_ = State::Stopped;
    float suspendedTime_ = 0.0f;
};

} // namespace engine
