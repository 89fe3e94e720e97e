#include "engine/audio/AudioEngine.h"

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/OutputDriver.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <algorithm>
#include <cstdlib>
#include <vector>

namespace engine {
namespace {

struct EngineState {
    AudioConfig config;
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    std::string deviceName;
    uint64_t generation = 0;
    // The last open failed; not retried until a reset, so every Play does not try again.
    bool openFailed = false;
    bool noDeviceForTesting = false;
    // OpenAL Soft reads its driver list once, at the first OpenAL call of the process.
    bool driversChosen = false;
    bool muted = false;
    float volume = 1.0f;
    std::vector<Handle<AudioSource>> sources;
    Handle<AudioListener> listener;
    std::vector<AudioClip*> bufferedClips;

    // Room for every clip of a level's sounds, so that a sound first played mid-level joins
    // the list without allocating.
    static constexpr size_t RESERVED_CLIPS = 256;
    EngineState() { bufferedClips.reserve(RESERVED_CLIPS); }
};

// Never destroyed: clips and sources may outlive every other static at exit.
EngineState& S() {
    static EngineState* state = new EngineState;
    return *state;
}

void Close();

// Closes the output at exit, so OpenAL Soft's mixer thread is gone before the process ends. The clip
// loader joins its own thread; it may already be gone here.
struct CloseAtExit {
    ~CloseAtExit() { Close(); }
};

void ChooseDrivers() {
    EngineState& s = S();
    if (s.driversChosen) return;
    s.driversChosen = true;
    const OutputDriver::EnvLookup env = [](const char* name) -> const char* { return std::getenv(name); };
    switch (OutputDriver::Decide(s.config.headless, OutputDriver::SoundOutputLikely(), env)) {
    case OutputDriver::Decision::Keep:
        return;
    case OutputDriver::Decision::NullHeadless:
        setenv("ALSOFT_DRIVERS", "null", 1);
        return;
    case OutputDriver::Decision::NullNoDevice:
        Log::Info("Audio: no sound device found and no output driver chosen; using OpenAL Soft's null "
                  "output (ALSOFT_DRIVERS or an OpenAL Soft configuration file chooses another)");
        setenv("ALSOFT_DRIVERS", "null", 1);
        return;
    }
}

void ApplyListenerGain() {
    EngineState& s = S();
    if (s.context) alListenerf(AL_GAIN, s.muted ? 0.0f : s.volume);
}

bool Open() {
    EngineState& s = S();
    if (s.noDeviceForTesting) return false;
    static CloseAtExit closeAtExit;
    ChooseDrivers();
    const char* name = s.config.deviceName.empty() ? nullptr : s.config.deviceName.c_str();
    s.device = alcOpenDevice(name);
    if (!s.device) {
        Log::Warning("Audio: no output device could be opened; sounds keep time without output");
        return false;
    }
    std::vector<ALCint> attributes;
    if (s.config.frequency > 0) attributes = {ALC_FREQUENCY, s.config.frequency};
    attributes.push_back(0);
    s.context = alcCreateContext(s.device, attributes.data());
    if (!s.context || !alcMakeContextCurrent(s.context)) {
        Log::Warning(
            "Audio: the output device opened but refused a context; sounds keep time without output");
        if (s.context) alcDestroyContext(s.context);
        alcCloseDevice(s.device);
        s.context = nullptr;
        s.device = nullptr;
        return false;
    }
    const ALCchar* reported = alcGetString(s.device, ALC_DEVICE_SPECIFIER);
    s.deviceName = reported ? reported : "";
    ++s.generation;
    ApplyListenerGain();
    return true;
}

void Close() {
    EngineState& s = S();
    if (!s.device) return;
    // A copy: each release takes its clip off the kept list, which keeps its room.
    const std::vector<AudioClip*> clips = s.bufferedClips;
    s.bufferedClips.clear();
    for (AudioClip* clip : clips) clip->ReleaseBuffer();
    alGetError();
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(s.context);
    alcCloseDevice(s.device);
    s.context = nullptr;
    s.device = nullptr;
    s.deviceName.clear();
    // Anything made on the closed output is stale from here on.
    ++s.generation;
}

template <class F>
void ForEachSource(F&& visit) {
    // A copy: a visit may create or destroy sources.
    std::vector<Handle<AudioSource>> sources = S().sources;
    for (const Handle<AudioSource>& h : sources)
        if (AudioSource* source = h.Get()) visit(*source);
}

// Closes and opens again, carrying every source's playback across.
bool Reopen() {
    EngineState& s = S();
    ForEachSource([](AudioSource& source) { source.SuspendForReset(); });
    Close();
    s.openFailed = false;
    bool opened = Open();
    s.openFailed = !opened;
    ForEachSource([](AudioSource& source) { source.ResumeAfterReset(); });
    return opened;
}

} // namespace

void AudioEngine::Configure(const AudioConfig& config) {
    EngineState& s = S();
    if (s.driversChosen && config.headless != s.config.headless)
        Log::Warning("Audio: the output driver is chosen once per process; the headless change applies "
                     "only if no OpenAL call was made yet");
    s.config = config;
}

const AudioConfig& AudioEngine::Config() {
    return S().config;
}

bool AudioEngine::EnsureOpen() {
    EngineState& s = S();
    if (s.device) return true;
    if (s.openFailed) return false;
    s.openFailed = !Open();
    return !s.openFailed;
}

bool AudioEngine::HasDevice() {
    return S().device != nullptr;
}

std::string AudioEngine::DeviceName() {
    return S().deviceName;
}

uint64_t AudioEngine::DeviceGeneration() {
    return S().generation;
}

bool AudioEngine::ResetDevice() {
    return Reopen();
}

void AudioEngine::Shutdown() {
    AudioClip::StopLoader();
    Close();
    S().openFailed = false;
}

void AudioEngine::SetMuted(bool muted) {
    S().muted = muted;
    ApplyListenerGain();
}

bool AudioEngine::Muted() {
    return S().muted;
}

void AudioEngine::SetVolume(float volume) {
    S().volume = std::clamp(volume, 0.0f, 1.0f);
    ApplyListenerGain();
}

float AudioEngine::Volume() {
    return S().volume;
}

void AudioEngine::SetNoDeviceForTesting(bool noDevice) {
    EngineState& s = S();
    if (s.noDeviceForTesting == noDevice) return;
    s.noDeviceForTesting = noDevice;
    Reopen();
}

void AudioEngine::SyncPlacement() {
    if (!S().device) return;
    if (AudioListener* listener = S().listener.Get()) listener->Sync();
    // No copy: placing a source creates and destroys nothing, and this runs every frame.
    for (const Handle<AudioSource>& h : S().sources)
        if (AudioSource* source = h.Get()) source->SyncPosition();
}

void AudioEngine::SetListener(AudioListener* listener) {
    S().listener.Reset(listener);
}

AudioListener* AudioEngine::Listener() {
    return S().listener.Get();
}

void AudioEngine::RegisterSource(AudioSource* source) {
    S().sources.emplace_back(source);
}

void AudioEngine::UnregisterSource(AudioSource* source) {
    auto& sources = S().sources;
    std::erase_if(sources, [source](const Handle<AudioSource>& h) {
        AudioSource* live = h.Get();
        return !live || live == source;
    });
}

void AudioEngine::RegisterBuffer(AudioClip* clip) {
    auto& clips = S().bufferedClips;
    if (std::find(clips.begin(), clips.end(), clip) == clips.end()) clips.push_back(clip);
}

void AudioEngine::UnregisterBuffer(AudioClip* clip) {
    std::erase(S().bufferedClips, clip);
}

} // namespace engine
