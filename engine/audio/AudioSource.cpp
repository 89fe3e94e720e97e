/*
 * Runs each source on one of two clocks: an OpenAL source when the output provides one, otherwise
 * a virtual position worked out from unscaled time. HasLiveAlSource decides which one counts, and
 * CurrentState and Time read from that one. Play and ResumeAfterReset both end in StartAt, which
 * makes the OpenAL source on demand and falls back to the virtual clock. Setters store their value
 * before ApplySettings pushes the whole set, so values set without an output reach OpenAL once a
 * source exists.
 */
#include "engine/audio/AudioSource.h"

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioEngine.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/data/Reflection.h"

#include <AL/al.h>
#include <algorithm>
#include <cmath>

namespace engine {

AudioSource::AudioSource() {
    AudioEngine::RegisterSource(this);
}

// The OpenAL name is not copied, so two components never drive or delete the same source.
AudioSource::AudioSource(const AudioSource& other)
    : Component(other), clip_(other.clip_), volume_(other.volume_), pitch_(other.pitch_), loop_(other.loop_),
      mute_(other.mute_), spatialBlend_(other.spatialBlend_) {
    AudioEngine::RegisterSource(this);
}

AudioSource::~AudioSource() {
    ReleaseAlSource();
    AudioEngine::UnregisterSource(this);
}

void AudioSource::SetClip(std::shared_ptr<AudioClip> clip) {
    // Stopping comes first because OpenAL refuses a buffer change on a playing or paused source.
    // It also clears a start time that was set for the old clip.
    Stop();
    clip_ = std::move(clip);
    // Lets the old clip's buffer go with the old clip.
    if (HasLiveAlSource()) alSourcei(alSource_, AL_BUFFER, 0);
}

void AudioSource::Awake() {
    volume_ = std::clamp(volume_, 0.0f, 1.0f);
    pitch_ = std::clamp(pitch_, 0.01f, 4.0f);
    spatialBlend_ = std::clamp(spatialBlend_, 0.0f, 1.0f);
}

void AudioSource::SetVolume(float volume) {
    volume_ = std::clamp(volume, 0.0f, 1.0f);
    ApplySettings();
}

void AudioSource::SetPitch(float pitch) {
    // Virtual position is elapsed time multiplied by pitch, so the time already played has to be
    // banked at the old rate. Going from pitch 1 to 2 after 2 seconds would otherwise jump the
    // position from 2 to 4.
    Rebase();
    pitch_ = std::clamp(pitch, 0.01f, 4.0f);
    ApplySettings();
}

void AudioSource::SetLoop(bool loop) {
    // A looping 3 second clip at unwrapped position 7 would count as ended once looping is off;
    // Rebase first brings it back to 1.
    Rebase();
    loop_ = loop;
    ApplySettings();
}

void AudioSource::SetMute(bool mute) {
    mute_ = mute;
    ApplySettings();
}

void AudioSource::SetSpatialBlend(float blend) {
    spatialBlend_ = std::clamp(blend, 0.0f, 1.0f);
    ApplySettings();
}

float AudioSource::Time() const {
    State state = CurrentState();
    if (state == State::Stopped) return startTime_;
    if (HasLiveAlSource()) {
        ALfloat seconds = 0;
        alGetSourcef(alSource_, AL_SEC_OFFSET, &seconds);
        return seconds;
    }
    return VirtualTime();
}

void AudioSource::SetTime(float seconds) {
    float length = clip_ ? clip_->Length() : 0.0f;
    // NaN and infinity become 0. Without a clip the length is 0, so the result is 0 as well.
    seconds = std::isfinite(seconds) ? std::clamp(seconds, 0.0f, length) : 0.0f;
    // The end itself would stop a clip at once; the last sample is as far as a position goes.
    if (length > 0 && seconds >= length) seconds = std::nextafter(length, 0.0f);
    if (CurrentState() == State::Stopped) {
        virtualState_ = State::Stopped;
        startTime_ = seconds;
        return;
    }
    if (HasLiveAlSource()) {
        alSourcef(alSource_, AL_SEC_OFFSET, seconds);
    } else {
        virtualOffset_ = seconds;
        virtualSince_ = engine::Time::unscaledTime();
    }
}

bool AudioSource::IsPlaying() const {
    return CurrentState() == State::Playing;
}

bool AudioSource::IsPaused() const {
    return CurrentState() == State::Paused;
}

void AudioSource::Play() {
    if (!clip_) return;
    float start = startTime_;
    // The start time serves one Play only; cleared here, it leaves Time at 0 after the clip runs
    // out.
    startTime_ = 0;
    StartAt(start, false);
}

void AudioSource::Stop() {
    if (HasLiveAlSource()) alSourceStop(alSource_);
    virtualState_ = State::Stopped;
    startTime_ = 0;
}

void AudioSource::Pause() {
    if (CurrentState() != State::Playing) return;
    if (HasLiveAlSource()) {
        alSourcePause(alSource_);
        return;
    }
    // Read the position before changing the state: once paused, VirtualPosition returns the stored
    // offset and ignores the time since the last anchor.
    virtualOffset_ = VirtualTime();
    virtualState_ = State::Paused;
}

void AudioSource::UnPause() {
    if (CurrentState() != State::Paused) return;
    if (HasLiveAlSource()) {
        alSourcePlay(alSource_);
        return;
    }
    // Only the anchor moves and the offset stays, so time spent paused is not counted.
    virtualSince_ = engine::Time::unscaledTime();
    virtualState_ = State::Playing;
}

void AudioSource::OnDisable() {
    Stop();
}

void AudioSource::OnDestroy() {
    ReleaseOutput();
}

void AudioSource::ReleaseOutput() {
    Stop();
    ReleaseAlSource();
}

void AudioSource::SyncPosition() {
    if (spatialBlend_ <= 0 || !HasLiveAlSource() || !gameObject()) return;
    Vector3 p = transform()->Position();
    alSource3f(alSource_, AL_POSITION, p.x, p.y, -p.z);
}

// State and time are captured before the release, since afterwards CurrentState can only see the
// virtual clock. A stopped source keeps its startTime_, so a position set before the reset still
// applies to the next Play.
void AudioSource::SuspendForReset() {
    suspendedState_ = CurrentState();
    suspendedTime_ = suspendedState_ == State::Stopped ? 0.0f : Time();
    ReleaseAlSource();
    virtualState_ = State::Stopped;
}

void AudioSource::ResumeAfterReset() {
    State state = suspendedState_;
    suspendedState_ = State::Stopped;
    // If the output did not come back, StartAt carries on from the same position on the virtual
    // clock.
    if (state != State::Stopped && clip_) StartAt(suspendedTime_, state == State::Paused);
}

uint32_t AudioSource::EnsureAlSource() {
    if (HasLiveAlSource()) return alSource_;
    alSource_ = 0;
    if (!AudioEngine::EnsureOpen()) return 0;
    // Clears any earlier error, so the check below reports on alGenSources alone.
    alGetError();
    ALuint id = 0;
    alGenSources(1, &id);
    if (alGetError() != AL_NO_ERROR) {
        Log::Warning("Audio: the output has no source left for \"" + (gameObject() ? Name() : std::string()) +
                     "\"; it keeps time without sound");
        return 0;
    }
    alSource_ = id;
    // The generation must be stored before ApplySettings, which does nothing until HasLiveAlSource
    // is true.
    alGeneration_ = AudioEngine::DeviceGeneration();
    ApplySettings();
    return alSource_;
}

void AudioSource::ReleaseAlSource() {
    // A name from an earlier output is only forgotten, because the same number may belong to
    // another source on the current one.
    if (HasLiveAlSource()) {
        ALuint id = alSource_;
        alSourceStop(id);
        alDeleteSources(1, &id);
    }
    alSource_ = 0;
}

void AudioSource::ApplySettings() {
    if (!HasLiveAlSource()) return;
    // Muting is zero gain, so playback keeps advancing and volume_ survives for unmuting.
    alSourcef(alSource_, AL_GAIN, mute_ ? 0.0f : volume_);
    alSourcef(alSource_, AL_PITCH, pitch_);
    alSourcei(alSource_, AL_LOOPING, loop_ ? AL_TRUE : AL_FALSE);
    if (spatialBlend_ <= 0) {
        // A relative position of zero sits on the listener itself, and zero rolloff removes any
        // fading with distance.
        alSourcei(alSource_, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(alSource_, AL_POSITION, 0, 0, 0);
        alSourcef(alSource_, AL_ROLLOFF_FACTOR, 0);
    } else {
        alSourcei(alSource_, AL_SOURCE_RELATIVE, AL_FALSE);
        alSourcef(alSource_, AL_ROLLOFF_FACTOR, spatialBlend_);
        SyncPosition();
    }
}

bool AudioSource::HasLiveAlSource() const {
    return alSource_ != 0 && alGeneration_ == AudioEngine::DeviceGeneration() && AudioEngine::HasDevice();
}

AudioSource::State AudioSource::CurrentState() const {
    if (HasLiveAlSource()) {
        ALint state = AL_STOPPED;
        alGetSourcei(alSource_, AL_SOURCE_STATE, &state);
        if (state == AL_PLAYING) return State::Playing;
        if (state == AL_PAUSED) return State::Paused;
        return State::Stopped;
    }
    // The end of a virtual clip is noticed only when the state is read. A 3 second clip at pitch
    // 1.5 reads as stopped after 2 seconds, and one without length at once.
    if (virtualState_ == State::Playing && !loop_ && VirtualPosition() >= ClipLength()) return State::Stopped;
    return virtualState_;
}

float AudioSource::ClipLength() const {
    return clip_ ? clip_->Length() : 0.0f;
}

double AudioSource::VirtualPosition() const {
    if (virtualState_ != State::Playing) return virtualOffset_;
    return virtualOffset_ + (engine::Time::unscaledTime() - virtualSince_) * pitch_;
}

float AudioSource::VirtualTime() const {
    double length = ClipLength();
    if (length <= 0 || virtualState_ == State::Stopped) return 0.0f;
    double position = VirtualPosition();
    if (loop_) return static_cast<float>(std::fmod(position, length));
    return position >= length ? 0.0f : static_cast<float>(position);
}

void AudioSource::Rebase() {
    // A live OpenAL source tracks its own position, and a paused virtual one has a fixed offset,
    // so neither needs a new anchor.
    if (HasLiveAlSource() || virtualState_ != State::Playing) return;
    if (CurrentState() == State::Stopped) {
        virtualState_ = State::Stopped;
        return;
    }
    virtualOffset_ = VirtualTime();
    virtualSince_ = engine::Time::unscaledTime();
}

// Needs a clip, which both callers check before the call.
void AudioSource::StartAt(float seconds, bool paused) {
    if (uint32_t id = EnsureAlSource()) {
        alSourceStop(id);
        alSourcei(id, AL_BUFFER, static_cast<ALint>(clip_->Buffer()));
        ApplySettings();
        alSourcef(id, AL_SEC_OFFSET, seconds);
        alSourcePlay(id);
        // OpenAL pauses only a playing source, so a paused restore has to start it first.
        if (paused) alSourcePause(id);
        // Leaves no old virtual run behind that would seem to be playing if the OpenAL source goes
        // stale.
        virtualState_ = State::Stopped;
        return;
    }
    virtualOffset_ = seconds;
    virtualSince_ = engine::Time::unscaledTime();
    virtualState_ = paused ? State::Paused : State::Playing;
}

void AudioSource::Reflect(TypeBuilder<AudioSource>& t) {
    t.Field("clip", &AudioSource::clip_)
        .Field("volume", &AudioSource::volume_)
        .Field("pitch", &AudioSource::pitch_)
        .Field("loop", &AudioSource::loop_)
        .Field("mute", &AudioSource::mute_)
        .Field("spatialBlend", &AudioSource::spatialBlend_)
        .Method("Play", &AudioSource::Play)
        .Method("Stop", &AudioSource::Stop)
        .Method("Pause", &AudioSource::Pause)
        .Method("UnPause", &AudioSource::UnPause);
}

} // namespace engine
