// The game's sound: fixed sound-effect channels and two alternating music channels, clips loaded
// asynchronously by name into a small least-recently-used cache, all levels in decibels.
// The system service starts it, steps it every frame and silences it around advertisements.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Math.h"

#include <exception>
#include <functional>
#include <limits>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {
template <class T>
class TypeBuilder;
class AudioClip;
class AudioSource;
class Transform;
} // namespace engine

namespace Pelkin::HyperCasual {

// One asynchronous load of a sound asset, as the manager polls it.
class SoundLoadRequest {
public:
    virtual ~SoundLoadRequest() = default;
    // True once the load has finished, with or without an asset.
    virtual bool IsDone() = 0;
    // The sound once done; null when nothing was found or the asset is of another type.
    virtual std::shared_ptr<engine::AudioClip> Sound() = 0;
    // Type name of an asset that was found but is not a sound; empty when nothing was found.
    virtual std::string ForeignTypeName() = 0;
};

class SoundManager : public engine::Component {
public:
    static void Reflect(engine::TypeBuilder<SoundManager>& t);

    // Handle returned when nothing was played.
    static constexpr int NOT_PLAYED = -2147483647;
    // Overlap value that marks a reserved music request.
    static constexpr float OverlapDurationUntilEnd = -std::numeric_limits<float>::infinity();

    class Clip;

    class Channel {
    public:
        Channel(engine::Transform* parent, const std::string& name);
        ~Channel();
        Channel(const Channel&) = delete;
        Channel& operator=(const Channel&) = delete;

        bool Playing = false;
        std::shared_ptr<SoundManager::Clip> Clip;
        // Never set by the manager; kept for callers that record playback errors.
        std::exception_ptr Exception;
        // Requested level, capped at 0 dB.
        float BaseVolume = 0.0f;
        // Level last applied: faded level plus modifier.
        float Volume = 0.0f;
        // Monotonic seconds; the largest value for looping sounds.
        double EstimatedEndTime = 0.0;

        bool Busy() const { return playRequested || Playing; }
        // Empty when no clip is set; valid until the channel's clip changes.
        const std::string& ClipName() const;
        bool Looping() const;
        float Time() const;
        engine::AudioSource* Source() const;

        void RequestPlay(const std::shared_ptr<SoundManager::Clip>& clip, float baseVolume,
                         float volumeModifier, bool loop, float pitch, float delay, float fadeDuration,
                         bool startWithPaused, float silenceDb, bool useNativeAudio, double now);
        void ManualUpdate(float deltaTime, float volumeModifier, float silenceDb);
        void StopImmediately();
        // Fades down to silence and stops there; a duration of 0 or less stops at once.
        void Stop(float fadeDuration, float silenceDb);
        void SetPaused(bool value) { paused = value; }
        void SetPitch(float pitch);
        void SetFadedVolume(float volume) { fadedVolume = volume; }
        void Dispose();

    private:
        void ReleaseClip();

        engine::Handle<engine::AudioSource> source;
        bool playRequested = false;
        // The source has been seen playing since the last start.
        bool actuallyStarted = false;
        // Seconds left before starting.
        float delay = 0.0f;
        // dB per second; 0 = no fade.
        float fadeSpeed = 0.0f;
        // Current level before the modifier.
        float fadedVolume = 0.0f;
        // Held back from starting (a reserved music request).
        bool paused = false;
        // Last playback position, to resume a looping source the output dropped.
        float lastTime = 0.0f;
        bool disposed = false;
    };

    class Clip {
    public:
        Clip(std::string name, std::shared_ptr<SoundLoadRequest> loadRequest, bool useNativeAudio);

        // Channels that hold it.
        int referenceCount = 0;
        std::shared_ptr<SoundLoadRequest> loadRequest;
        // Recorded only.
        bool useNativeAudio = false;
        std::string Name;
        // Set when loading failed.
        std::exception_ptr Exception;
        std::list<std::shared_ptr<Clip>>::iterator ListNode;
        std::shared_ptr<engine::AudioClip> Sound;

        bool Loading() const { return !Sound && !Exception; }
        bool Failed() const { return Exception != nullptr; }
        bool Referenced() const { return referenceCount > 0; }
        float Length() const;

        void ManualUpdate();
        void Dispose();
    };

    class ClipManager {
    public:
        ClipManager(std::string rootPath, int cacheSize);
        ~ClipManager();
        ClipManager(const ClipManager&) = delete;
        ClipManager& operator=(const ClipManager&) = delete;

        std::shared_ptr<Clip> Load(const std::string& name, bool useNativeAudio);
        void ManualUpdate(float deltaTime);
        void UnloadUnused();
        void TryUnload(const std::string& name);
        float GetClipLength(const std::string& name) const;
        // Null for a name never requested.
        const Clip* Find(const std::string& name) const;
        int Count() const { return static_cast<int>(clips.size()); }
        // Names from the most recently requested to the least.
        std::vector<std::string> RankedNames() const;
        void Dispose();

    private:
        void Unload(const std::shared_ptr<Clip>& clip);

        std::unordered_map<std::string, std::shared_ptr<Clip>> clips;
        // Most recently requested first.
        std::list<std::shared_ptr<Clip>> rankedClips;
        int cacheSize;
        std::string rootPath;
    };

    using SoundLoader = std::function<std::shared_ptr<SoundLoadRequest>(const std::string& path)>;
    // Replaces the asset loader for every manager (tests, tools); null restores the engine's.
    static void SetLoader(SoundLoader loader);
    // Replaces the monotonic clock end times are measured on, in seconds; null restores it.
    static void SetClock(std::function<double()> clock);

    static SoundManager* Instance;

    SoundManager() = default;
    // A copy takes the settings only; it starts with ManualStart like any other.
    SoundManager(const SoundManager& other);
    ~SoundManager() override;

    static float FromDecibel(float db);
    static float ToDecibel(float linear);

    int PlaySe(const std::string& name, float volume = 0.0f, bool loop = false, bool stopSame = false,
               float pitch = 1.0f, float delay = 0.0f, bool useNativeAudio = false);
    int PlaySeIfLouder(const std::string& name, float volume = 0.0f, float pitch = 1.0f,
                       bool useNativeAudio = false);
    void SetSePitch(int channelIndex, float pitch);
    void SetSeVolume(int channelIndex, float volume);
    void StopSe(int channelIndex, float fadeDuration = 0.0f);
    void StopSe(const std::string& name, float fadeDuration = 0.0f);
    void StopAllLoopSe();
    void StopAllSe();

    void PlayBgm(const std::string& name, float volume = 0.0f, bool loop = true, float fadeOutDuration = 0.0f,
                 float fadeInDuration = 0.0f, float overlapDuration = 0.0f, bool ignoreSame = true);
    void ReserveBgm(const std::string& name, float volume = 0.0f, bool loop = true,
                    float fadeInDuration = 0.0f, bool ignoreSame = true);
    void StopBgm(float fadeDuration = 0.0f);
    bool BgmPlaying() const;
    bool BgmLooping() const;
    std::string BgmName() const;

    float MasterVolume() const { return masterVolume; }
    void SetMasterVolume(float volume);
    float SeVolume() const { return seVolume; }
    void SetSeVolume(float volume) { seVolume = volume; }
    float BgmVolume() const { return bgmVolume; }
    void SetBgmVolume(float volume) { bgmVolume = volume; }
    float SilenceThresholdDb() const { return silenceDb; }
    void SetSilenceThresholdDb(float db) { silenceDb = db; }
    void FadeMasterVolume(float targetVolume, float duration);

    void Preload(const std::string& name, bool useNativeAudio = false);
    void Preload(const std::vector<std::string>& names, bool useNativeAudio = false);
    bool IsClipLoading(const std::string& name) const;
    bool IsAnyClipLoading(const std::vector<std::string>& names) const;
    void UnloadUnused();

    void ManualStart();
    void ManualUpdate(float deltaTime);
    void StopAll(bool immediately);
    void ResetAudioDevice();
    void Dispose();

    void OnDestroy() override;

    // Inspection for tools and tests.
    int SeChannelCount() const { return static_cast<int>(seChannels.size()); }
    const Channel* SeChannel(int index) const;
    const Channel* BgmChannel(int index) const;
    const ClipManager* Clips() const { return clipManager.get(); }

    int seChannelCount = 4;
    float masterVolume = 0.0f;
    float bgmVolume = 0.0f;
    float seVolume = 0.0f;
    // Resource folder of the sound assets.
    std::string assetRootPath;
    // Silence threshold and fade floor.
    float silenceDb = -80.0f;
    // Clips kept loaded without references.
    int clipCacheSize = 32;
    // Clips loaded at start, so their first play in a level (the slash rig's hit and impact sounds)
    // loads nothing while the level runs.
    std::vector<std::string> preloadClips;

private:
    void PlayBgmInternal(const std::string& clipName, float volume, bool loop, float fadeOutDuration,
                         float fadeInDuration, float overlapDuration, bool ignoreSame);
    bool ValidSeIndex(int channelIndex) const {
        return channelIndex >= 0 && channelIndex < static_cast<int>(seChannels.size());
    }
    static double Now();

    std::vector<std::unique_ptr<Channel>> seChannels;
    std::vector<std::unique_ptr<Channel>> bgmChannels;
    // Music channel the next music request uses; the current music is on the other one.
    int nextBgmChannelIndex = 0;
    std::unique_ptr<ClipManager> clipManager;
    // A reserved music request waits for the current music to end.
    bool bgmReserved = false;
    float masterVolumeFadeStart = 0.0f;
    // Above 0 while a master fade is in force.
    float masterVolumeFadeDuration = 0.0f;
    float masterVolumeFadeTarget = 0.0f;
    float masterVolumeFadeTimer = 0.0f;
};

} // namespace Pelkin::HyperCasual
