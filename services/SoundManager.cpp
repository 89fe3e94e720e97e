/*
 * Plays effects and music over channels that each drive one AudioSource, with clips loaded
 * asynchronously and shared through a cache. ManualStart builds channels and cache; before it,
 * play requests do nothing. A request takes a clip from the cache and gives it to a channel, which
 * counts as a user of the clip and starts it once load and delay are over. ManualUpdate then moves
 * everything on each frame: loads, master fade, channels, and last a reserved music track. Levels
 * are decibels, so channel, group and master volumes are added, not multiplied.
 */
#include "services/SoundManager.h"

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioEngine.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/data/Reflection.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace Pelkin::HyperCasual {

namespace {

// The end time of a looping sound. PlaySe looks for an end strictly before this, so it does not
// take a channel away from a loop.
constexpr double LARGEST_TIMESTAMP = std::numeric_limits<double>::max();

// The engine's asynchronous clip load behind the manager's request interface.
class EngineSoundLoad final : public SoundLoadRequest {
public:
    explicit EngineSoundLoad(const std::string& path) : request(engine::AudioClip::LoadAsync(path)) {}
    bool IsDone() override { return request->IsDone(); }
    std::shared_ptr<engine::AudioClip> Sound() override { return request->Clip(); }
    // A file that is there but does not decode is raw bytes to the resource layer.
    std::string ForeignTypeName() override {
        // Clip::ManualUpdate words its error by this: a name reports a wrong type, an empty string
        // a failed load.
        return request->Error() == engine::AudioLoadError::NotASound ? "BytesAsset" : "";
    }

private:
    std::shared_ptr<engine::AudioClipRequest> request;
};

// A static inside the function exists from its first use, so a loader can be set even during
// static initialization. While it is empty, the engine's own loading is used.
SoundManager::SoundLoader& Loader() {
    static SoundManager::SoundLoader loader;
    return loader;
}

std::function<double()>& Clock() {
    static std::function<double()> clock;
    return clock;
}

std::shared_ptr<SoundLoadRequest> StartLoad(const std::string& path) {
    if (Loader()) return Loader()(path);
    return std::make_shared<EngineSoundLoad>(path);
}

} // namespace

SoundManager* SoundManager::Instance = nullptr;

void SoundManager::SetLoader(SoundLoader loader) {
    Loader() = std::move(loader);
}

void SoundManager::SetClock(std::function<double()> clock) {
    Clock() = std::move(clock);
}

// Seconds from an arbitrary start. Only the order of end times matters, so times that are compared
// must come from the same clock.
double SoundManager::Now() {
    if (Clock()) return Clock()();
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// 0 dB gives 1, -20 dB gives 0.1, and -6 dB about 0.5.
float SoundManager::FromDecibel(float db) {
    return std::pow(10.0f, db / 20.0f);
}

// Zero and negative input give the lowest finite float, since the logarithm would give minus
// infinity or NaN and spoil later sums.
float SoundManager::ToDecibel(float linear) {
    if (linear > 0.0f) return 20.0f * std::log10(linear);
    return std::numeric_limits<float>::lowest();
}

SoundManager::Channel::Channel(engine::Transform* parent, const std::string& name) {
    engine::GameObject* object = engine::GameObject::Create(name, parent);
    // Dispose empties this handle, which is why the methods below test the source before using it.
    source.Reset(object->AddComponent<engine::AudioSource>());
}

SoundManager::Channel::~Channel() {
    Dispose();
}

// An idle channel reads as an empty name. The reference points into the clip, so copy the name if
// it must outlast a stop.
const std::string& SoundManager::Channel::ClipName() const {
    static const std::string none;
    return Clip ? Clip->Name : none;
}

engine::AudioSource* SoundManager::Channel::Source() const {
    return source.Get();
}

// StopImmediately does not clear the source's loop flag, so this alone does not tell that a loop
// is sounding; BgmLooping tests Playing as well.
bool SoundManager::Channel::Looping() const {
    engine::AudioSource* s = source.Get();
    return s && s->Loop();
}

float SoundManager::Channel::Time() const {
    engine::AudioSource* s = source.Get();
    return s ? s->Time() : 0.0f;
}

void SoundManager::Channel::SetPitch(float pitch) {
    if (engine::AudioSource* s = source.Get()) s->SetPitch(pitch);
}

void SoundManager::Channel::RequestPlay(const std::shared_ptr<SoundManager::Clip>& clip, float baseVolume,
                                        float volumeModifier, bool loop, float pitch, float delaySeconds,
                                        float fadeDuration, bool startWithPaused, float silenceDb,
                                        bool /*useNativeAudio*/, double now) {
    // Comes before the stop, so a request for a failed clip leaves the channel's present sound
    // alone.
    if (!clip || clip->Failed()) return;

    // Gives up the previous clip's count before Clip is overwritten; otherwise that clip could not
    // leave the cache again.
    StopImmediately();
    BaseVolume = Volume = std::min(baseVolume, 0.0f);

    engine::AudioSource* s = source.Get();
    if (s) {
        s->SetLoop(loop);
        s->SetPitch(pitch);
    }
    Clip = clip;
    // While this count is held the cache does not evict the clip. ReleaseClip takes it back.
    ++Clip->referenceCount;
    playRequested = true;

    // A fade-in of 0 s or less would start at silence and stop there at once.
    if (fadeDuration > 0.0f) {
        // With silenceDb at -80, a request at 0 dB and a fade of 2 s, the level rises 40 dB per
        // second from -80.
        fadeSpeed = (baseVolume - silenceDb) / fadeDuration;
        fadedVolume = silenceDb;
    } else {
        fadeSpeed = 0.0f;
        fadedVolume = baseVolume;
    }

    if (s) s->SetVolume(FromDecibel(fadedVolume + volumeModifier));
    delay = delaySeconds;
    paused = startWithPaused;

    // A zero-length update starts a loaded clip without delay right now instead of a frame later.
    ManualUpdate(0.0f, volumeModifier, silenceDb);

    // Used to rank busy channels in PlaySe. A clip still loading has length 0, so its estimate is
    // simply the present time.
    EstimatedEndTime = loop ? LARGEST_TIMESTAMP : now + static_cast<double>(Clip ? Clip->Length() : 0.0f);
}

void SoundManager::Channel::ManualUpdate(float deltaTime, float volumeModifier, float silenceDb) {
    // A paused channel stands still entirely: its delay does not count down and its fade does not
    // move.
    if (paused) return;

    engine::AudioSource* s = source.Get();
    if (playRequested) {
        // The delay is tested before this frame is taken off. With 0.05 s and frames of 0.02 s the
        // tests see 0.05, 0.03, 0.01 and -0.01, so the sound starts on the fourth update. The
        // countdown also runs during loading, so the two waits overlap rather than add up.
        const float d = delay;
        delay -= deltaTime;
        if (!(d > 0.0f || (Clip && Clip->Loading()))) {
            playRequested = false;
            // A failed load leaves no Sound, so the request ends here without playing.
            if (Clip && Clip->Sound && s) {
                s->SetClip(Clip->Sound);
                s->Play();
                Playing = true;
            }
        }
    }

    if (!Playing) return;

    if (fadeSpeed != 0.0f) {
        // Fading up ends at the requested level, not at full scale.
        const float ceiling = fadeSpeed > 0.0f ? BaseVolume : 0.0f;
        // After a fade-in the speed stays non-zero, and the clamp is what holds the level at its
        // ceiling from then on.
        fadedVolume = engine::Mathf::Clamp(fadedVolume + fadeSpeed * deltaTime, silenceDb, ceiling);
        // Only a downward fade ends in a stop; an upward one begins at silenceDb and would
        // otherwise be cut off at once.
        if (fadeSpeed < 0.0f && fadedVolume <= silenceDb) {
            StopImmediately();
            return;
        }
    }

    if (!s) return;
    // Until the source has been seen playing, a silent source means not started yet, not finished.
    if (s->IsPlaying()) {
        lastTime = s->Time();
        const float level = fadedVolume + volumeModifier;
        // From here Volume includes the group and master levels, which is the scale PlaySeIfLouder
        // compares against.
        if (Volume != level) {
            Volume = level;
            s->SetVolume(FromDecibel(Volume));
        }
        // Seen playing counts as started: a clip shorter than a frame may end before its position
        // is ever read past 0.
        actuallyStarted = true;
    } else if (actuallyStarted) {
        if (s->Loop()) {
            // The output dropped a looping sound (a device reset); carry on where it was.
            s->SetTime(lastTime);
            s->Play();
        } else {
            // A sound that does not loop has ended: this frees the channel and drops its hold on
            // the clip.
            StopImmediately();
        }
    }
}

// Undoes one increment from RequestPlay. The early return makes a repeated call harmless; counting
// down twice would let the cache unload a clip another channel still uses.
void SoundManager::Channel::ReleaseClip() {
    if (!Clip) return;
    --Clip->referenceCount;
    Clip.reset();
}

// Leaves `paused` as it was, so whoever stops a paused channel without a new request must unpause
// it, as PlayBgmInternal does.
void SoundManager::Channel::StopImmediately() {
    if (engine::AudioSource* s = source.Get()) s->Stop();
    ReleaseClip();
    playRequested = false;
    actuallyStarted = false;
    Playing = false;
}

void SoundManager::Channel::Stop(float fadeDuration, float silenceDb) {
    // No fade time means no fade: an infinite speed would reach silence only by luck of rounding.
    if (fadeDuration <= 0.0f) {
        StopImmediately();
        return;
    }
    // The speed is worked out from the requested level, not the current one. From -10 to -80 in 2
    // s is -35 dB per second, so a sound already down at -45 is silent after 1 s.
    fadeSpeed = (silenceDb - BaseVolume) / fadeDuration;
    // A request at or below the floor would fade up or not at all and never end: fade from the level
    // it sounds at now, or stop when that is silent already.
    if (fadeSpeed >= 0.0f) {
        if (fadedVolume <= silenceDb) {
            StopImmediately();
            return;
        }
        fadeSpeed = (silenceDb - fadedVolume) / fadeDuration;
    }
}

// The flag lets the destructor follow an explicit Dispose. The source is stopped while its object
// still exists, then the object is destroyed and the handle emptied.
void SoundManager::Channel::Dispose() {
    if (disposed) return;
    disposed = true;
    StopImmediately();
    if (engine::AudioSource* s = source.Get()) engine::Destroy(s->gameObject());
    source.Reset();
}

SoundManager::Clip::Clip(std::string name, std::shared_ptr<SoundLoadRequest> request, bool native)
    : loadRequest(std::move(request)), useNativeAudio(native), Name(std::move(name)) {}

float SoundManager::Clip::Length() const {
    return Sound ? Sound->Length() : 0.0f;
}

// Settles a finished load as either Sound or Exception. The exception is stored and logged, not
// thrown, so one bad asset does not break the frame's update.
void SoundManager::Clip::ManualUpdate() {
    if (!Loading() || !loadRequest || !loadRequest->IsDone()) return;
    std::shared_ptr<engine::AudioClip> asset = loadRequest->Sound();
    if (asset) {
        Sound = std::move(asset);
        return;
    }
    const std::string foreignType = loadRequest->ForeignTypeName();
    const std::string message =
        foreignType.empty() ? "can't load asset name=" + Name : "asset is not AudioClip type=" + foreignType;
    Exception = std::make_exception_ptr(std::runtime_error(message));
    engine::Log::Exception(message);
}

// Drops only this clip's share of the audio. A channel may still hold the Clip object, which then
// has no Sound and length 0.
void SoundManager::Clip::Dispose() {
    Sound.reset();
    loadRequest.reset();
}

SoundManager::ClipManager::ClipManager(std::string root, int size)
    : cacheSize(size), rootPath(std::move(root)) {
    // "Sounds" and "Bell" become "Sounds/Bell"; with an empty root the name is used as the whole
    // path.
    if (!rootPath.empty()) rootPath += "/";
}

SoundManager::ClipManager::~ClipManager() {
    Dispose();
}

// A known name is returned from the cache even when its load has failed, and keeps the native flag
// of its first request. A new clip is usually still loading on return.
std::shared_ptr<SoundManager::Clip> SoundManager::ClipManager::Load(const std::string& name,
                                                                    bool useNativeAudio) {
    if (auto it = clips.find(name); it != clips.end()) {
        const std::shared_ptr<Clip>& clip = it->second;
        // Splicing moves the node to the front without invalidating its iterator, so ListNode
        // stays correct.
        rankedClips.splice(rankedClips.begin(), rankedClips, clip->ListNode);
        return clip;
    }
    auto clip = std::make_shared<Clip>(name, StartLoad(rootPath + name), useNativeAudio);
    clips.emplace(name, clip);
    rankedClips.push_front(clip);
    clip->ListNode = rankedClips.begin();
    return clip;
}

void SoundManager::ClipManager::ManualUpdate(float /*deltaTime*/) {
    for (const std::shared_ptr<Clip>& clip : rankedClips) clip->ManualUpdate();

    // Least recently requested first. A failed clip stays, so it is never requested and reported again.
    auto it = rankedClips.end();
    // The size is a target, not a hard limit. With size 2 and the ranking A, B, C while C plays, C
    // is skipped, B is unloaded and the loop ends; if all were in use, all three would stay.
    while (static_cast<int>(rankedClips.size()) > cacheSize && it != rankedClips.begin()) {
        --it;
        // A copy, not a reference: Unload erases the list node and map entry and still needs the
        // clip afterwards.
        std::shared_ptr<Clip> clip = *it;
        if (clip->Referenced() || clip->Loading() || clip->Failed()) continue;
        // Step past the node before it goes.
        ++it;
        Unload(clip);
    }
}

// List and map hold the same clips and must lose them together. The caller must own a pointer of
// its own during the call.
void SoundManager::ClipManager::Unload(const std::shared_ptr<Clip>& clip) {
    rankedClips.erase(clip->ListNode);
    clips.erase(clip->Name);
    clip->Dispose();
}

// Unlike the per-frame trim, this ignores the cache size. The iterator moves on before the node it
// stood on is erased.
void SoundManager::ClipManager::UnloadUnused() {
    for (auto it = rankedClips.begin(); it != rankedClips.end();) {
        std::shared_ptr<Clip> clip = *it;
        ++it;
        if (!clip->Referenced() && !clip->Loading() && !clip->Failed()) Unload(clip);
    }
}

// Gives up one count by name, so the caller must hold one. The clip goes as soon as none is left,
// without waiting for the cache to overflow.
void SoundManager::ClipManager::TryUnload(const std::string& name) {
    auto it = clips.find(name);
    if (it == clips.end()) return;
    std::shared_ptr<Clip> clip = it->second;
    --clip->referenceCount;
    if (clip->referenceCount <= 0 && !clip->Loading()) Unload(clip);
}

float SoundManager::ClipManager::GetClipLength(const std::string& name) const {
    auto it = clips.find(name);
    return it == clips.end() ? 0.0f : it->second->Length();
}

const SoundManager::Clip* SoundManager::ClipManager::Find(const std::string& name) const {
    auto it = clips.find(name);
    return it == clips.end() ? nullptr : it->second.get();
}

// Ordered from the most recently requested to the next one due for eviction.
std::vector<std::string> SoundManager::ClipManager::RankedNames() const {
    std::vector<std::string> names;
    names.reserve(rankedClips.size());
    for (const auto& clip : rankedClips) names.push_back(clip->Name);
    return names;
}

void SoundManager::ClipManager::Dispose() {
    for (const auto& clip : rankedClips) clip->Dispose();
    rankedClips.clear();
    clips.clear();
}

// Copies settings only. Channels, cache, running fade and reservation stay with the original, so
// the copy needs its own ManualStart.
SoundManager::SoundManager(const SoundManager& other)
    : engine::Component(other), seChannelCount(other.seChannelCount), masterVolume(other.masterVolume),
      bgmVolume(other.bgmVolume), seVolume(other.seVolume), assetRootPath(other.assetRootPath),
      silenceDb(other.silenceDb), clipCacheSize(other.clipCacheSize), preloadClips(other.preloadClips) {}

SoundManager::~SoundManager() {
    // Another manager may have taken the place since, and must keep it.
    if (Instance == this) Instance = nullptr;
}

void SoundManager::ManualStart() {
    // Old channels go first, releasing their clips before the cache below is replaced.
    bgmChannels.clear();
    seChannels.clear();
    // Two music channels, so one track can fade out while the next fades in; the index arithmetic
    // of 0 and 1 relies on exactly two.
    for (int i = 0; i < 2; ++i)
        bgmChannels.push_back(std::make_unique<Channel>(transform(), "BgmChannel" + std::to_string(i)));
    for (int i = 0; i < seChannelCount; ++i)
        seChannels.push_back(std::make_unique<Channel>(transform(), "SeChannel" + std::to_string(i)));

    // Must exist before Preload, which does nothing without it. Root path and cache size are read
    // here, so later changes wait for the next ManualStart.
    clipManager = std::make_unique<ClipManager>(assetRootPath, clipCacheSize);
    Preload(preloadClips, false);

    Instance = this;
}

int SoundManager::PlaySe(const std::string& name, float volume, bool loop, bool stopSame, float pitch,
                         float delay, bool useNativeAudio) {
    // The sum of the three levels at or below the floor is inaudible: with a floor of -80, levels
    // of -30, -30 and -20 play nothing and take no channel.
    if (silenceDb >= masterVolume + seVolume + volume) return NOT_PLAYED;

    int freeIndex = -1;
    int sameIndex = -1;
    int earliestIndex = -1;
    double earliestEnd = LARGEST_TIMESTAMP;
    for (int i = 0; i < static_cast<int>(seChannels.size()); ++i) {
        Channel& channel = *seChannels[i];
        if (!channel.Busy()) {
            // The search goes on past a free channel, because a later one may be playing the same
            // name and has to be stopped.
            if (freeIndex < 0) freeIndex = i;
            continue;
        }
        if (stopSame && channel.ClipName() == name) {
            channel.StopImmediately();
            sameIndex = i;
            break;
        }
        if (channel.EstimatedEndTime < earliestEnd) {
            earliestEnd = channel.EstimatedEndTime;
            earliestIndex = i;
        }
    }

    // Preference runs from the channel just stopped for the same name, to the first free one, to
    // the one due to end first. Nothing is left when every channel loops or there are none.
    const int chosen = sameIndex >= 0 ? sameIndex : (freeIndex >= 0 ? freeIndex : earliestIndex);
    if (chosen < 0 || !clipManager) return NOT_PLAYED;

    std::shared_ptr<Clip> clip = clipManager->Load(name, useNativeAudio);
    seChannels[chosen]->RequestPlay(clip, volume, seVolume + masterVolume, loop, pitch, delay, 0.0f, false,
                                    silenceDb, useNativeAudio, Now());
    // The index names the channel, not the sound, so it refers to another sound once the channel
    // is reused.
    return chosen;
}

// Takes the first free channel, or else the quietest one already playing this name. When all are
// busy with other names, nothing plays.
int SoundManager::PlaySeIfLouder(const std::string& name, float volume, float pitch, bool useNativeAudio) {
    int kept = -1;
    float keptVolume = std::numeric_limits<float>::lowest();
    for (int i = 0; i < static_cast<int>(seChannels.size()); ++i) {
        const Channel& channel = *seChannels[i];
        if (!channel.Busy()) {
            kept = i;
            keptVolume = std::numeric_limits<float>::lowest();
            break;
        }
        if (channel.ClipName() == name && (kept < 0 || channel.Volume < keptVolume)) {
            kept = i;
            keptVolume = channel.Volume;
        }
    }

    // A free channel passes with the lowest float. Against the same sound at -12 dB, a total of -6
    // dB replaces it, while -12 dB or less is dropped.
    if (kept < 0 || !(keptVolume < masterVolume + seVolume + volume)) return NOT_PLAYED;

    // The stopped clip is held rather than its name copied: a copy would allocate at every hit.
    const std::shared_ptr<Clip> stopped = seChannels[kept]->Clip;
    // Makes this the first free channel, so the PlaySe call below picks it.
    seChannels[kept]->StopImmediately();

    const int result = PlaySe(name, volume, false, false, pitch, 0.0f, useNativeAudio);

    if (stopped && !stopped->Name.empty() && stopped->Name != name) {
        // Formatted on the stack (as a stream prints a float), so the line allocates nothing.
        char line[320];
        std::snprintf(line, sizeof(line), " Play Overrite %s %d -> %d %g stopped=%s", name.c_str(), kept,
                      result, static_cast<double>(volume), stopped->Name.c_str());
        engine::Log::Info(line);
    }
    return result;
}

void SoundManager::SetSePitch(int channelIndex, float pitch) {
    if (ValidSeIndex(channelIndex)) seChannels[channelIndex]->SetPitch(pitch);
}

void SoundManager::SetSeVolume(int channelIndex, float volume) {
    if (ValidSeIndex(channelIndex)) seChannels[channelIndex]->SetFadedVolume(volume);
}

void SoundManager::StopSe(int channelIndex, float fadeDuration) {
    if (ValidSeIndex(channelIndex)) seChannels[channelIndex]->Stop(fadeDuration, silenceDb);
}

void SoundManager::StopSe(const std::string& name, float fadeDuration) {
    for (auto& channel : seChannels)
        if (channel->ClipName() == name) channel->Stop(fadeDuration, silenceDb);
}

void SoundManager::StopAllLoopSe() {
    for (auto& channel : seChannels)
        if (channel->Looping()) channel->StopImmediately();
}

void SoundManager::StopAllSe() {
    for (auto& channel : seChannels) channel->StopImmediately();
}

void SoundManager::PlayBgm(const std::string& name, float volume, bool loop, float fadeOutDuration,
                           float fadeInDuration, float overlapDuration, bool ignoreSame) {
    // A request too quiet to hear returns before the current music is touched, so that music plays
    // on.
    if (silenceDb >= masterVolume + bgmVolume + volume) return;
    PlayBgmInternal(name, volume, loop, fadeOutDuration, fadeInDuration, overlapDuration, ignoreSame);
}

// The reserved track is prepared on the other channel, paused, until the current one falls silent.
// If the current music loops, it waits until that is stopped by other means.
void SoundManager::ReserveBgm(const std::string& name, float volume, bool loop, float fadeInDuration,
                              bool ignoreSame) {
    if (silenceDb >= masterVolume + bgmVolume + volume) return;
    PlayBgmInternal(name, volume, loop, 0.0f, fadeInDuration, OverlapDurationUntilEnd, ignoreSame);
}

// An empty name goes through the usual fade-out but loads nothing. A waiting reservation is
// dropped on the way.
void SoundManager::StopBgm(float fadeDuration) {
    PlayBgmInternal("", 0.0f, false, fadeDuration, 0.0f, 0.0f, false);
}

// nextBgmChannelIndex is where the next track goes, and 1 minus it is the current track, or the
// reserved one while bgmReserved is set.
void SoundManager::PlayBgmInternal(const std::string& clipName, float volume, bool loop,
                                   float fadeOutDuration, float fadeInDuration, float overlapDuration,
                                   bool ignoreSame) {
    if (bgmChannels.size() != 2 || !clipManager) return;
    if (ignoreSame && clipName == BgmName()) return;

    // A reservation sits, paused, where the current music would be; the audible music is on the
    // other channel. Drop it, so that a new reservation takes its place instead of cutting the audible
    // music, and a new request replaces the audible music.
    if (bgmReserved) {
        bgmChannels[1 - nextBgmChannelIndex]->StopImmediately();
        bgmChannels[1 - nextBgmChannelIndex]->SetPaused(false);
        // With next at 0, channel 0 is audible and 1 holds the reservation; flipping to 1 makes
        // channel 0 current again.
        nextBgmChannelIndex = 1 - nextBgmChannelIndex;
        bgmReserved = false;
    }

    if (overlapDuration == OverlapDurationUntilEnd) {
        bgmReserved = true;
        overlapDuration = 0.0f;
        fadeOutDuration = 0.0f;
    } else {
        Channel& current = *bgmChannels[1 - nextBgmChannelIndex];
        if (current.Busy()) {
            current.Stop(fadeOutDuration, silenceDb);
        } else {
            // With nothing to overlap, a positive overlap is dropped, but a negative one stays as
            // a pause: -1 gives a delay of 0 - (-1) = 1 s.
            if (overlapDuration > 0.0f) overlapDuration = 0.0f;
            fadeOutDuration = 0.0f;
        }
    }

    if (!clipName.empty()) {
        std::shared_ptr<Clip> clip = clipManager->Load(clipName, false);
        // A fade-out of 2 s with an overlap of 0.5 s delays the new track by 1.5 s, so both sound
        // together for the last half second.
        bgmChannels[nextBgmChannelIndex]->RequestPlay(clip, volume, bgmVolume + masterVolume, loop, 1.0f,
                                                      fadeOutDuration - overlapDuration, fadeInDuration,
                                                      bgmReserved, silenceDb, false, Now());
    }

    // Flips for an empty name too, so after a stop the fading track no longer counts as current.
    nextBgmChannelIndex = 1 - nextBgmChannelIndex;
}

// Looks at both channels, so a track still fading out counts as playing.
bool SoundManager::BgmPlaying() const {
    for (const auto& channel : bgmChannels)
        if (channel->Playing) return true;
    return false;
}

bool SoundManager::BgmLooping() const {
    if (bgmChannels.size() != 2) return false;
    const Channel& current = *bgmChannels[1 - nextBgmChannelIndex];
    return current.Playing && current.Looping();
}

// While a reservation waits this is the reserved name, so ignoreSame compares against the
// reservation and not the audible track.
std::string SoundManager::BgmName() const {
    if (bgmChannels.size() != 2) return {};
    return bgmChannels[1 - nextBgmChannelIndex]->ClipName();
}

void SoundManager::SetMasterVolume(float volume) {
    masterVolume = volume;
    // Ends a running fade, which would otherwise overwrite the new level on the next update.
    masterVolumeFadeDuration = 0.0f;
}

void SoundManager::FadeMasterVolume(float targetVolume, float duration) {
    // Starting from the present level lets a new fade take over a running one without a jump.
    masterVolumeFadeStart = masterVolume;
    masterVolumeFadeTimer = 0.0f;
    masterVolumeFadeTarget = targetVolume;
    masterVolumeFadeDuration = duration;
}

// Takes no count on the clip, so a full cache may unload it again before it is played.
void SoundManager::Preload(const std::string& name, bool useNativeAudio) {
    if (clipManager) clipManager->Load(name, useNativeAudio);
}

void SoundManager::Preload(const std::vector<std::string>& names, bool useNativeAudio) {
    for (const std::string& name : names) Preload(name, useNativeAudio);
}

// False means loaded, failed or never requested alike.
bool SoundManager::IsClipLoading(const std::string& name) const {
    const Clip* clip = clipManager ? clipManager->Find(name) : nullptr;
    return clip && clip->Loading();
}

bool SoundManager::IsAnyClipLoading(const std::vector<std::string>& names) const {
    for (const std::string& name : names)
        if (IsClipLoading(name)) return true;
    return false;
}

void SoundManager::UnloadUnused() {
    if (clipManager) clipManager->UnloadUnused();
}

void SoundManager::ManualUpdate(float deltaTime) {
    // Loads come first, so a clip that finishes now can start in the same update.
    if (clipManager) clipManager->ManualUpdate(deltaTime);

    if (masterVolumeFadeDuration > 0.0f) {
        masterVolumeFadeTimer += deltaTime;
        // From 0 to -20 dB over 2 s, 0.5 s gives t = 0.25 and a level of -5 dB. The duration stays
        // set after the end, so the target is written again each frame until SetMasterVolume or a
        // new fade.
        const float t = engine::Mathf::Clamp(masterVolumeFadeTimer / masterVolumeFadeDuration, 0.0f, 1.0f);
        masterVolume = masterVolumeFadeStart + (masterVolumeFadeTarget - masterVolumeFadeStart) * t;
    }

    for (auto& channel : seChannels) channel->ManualUpdate(deltaTime, masterVolume + seVolume, silenceDb);
    for (auto& channel : bgmChannels) channel->ManualUpdate(deltaTime, masterVolume + bgmVolume, silenceDb);

    // Runs after the channel updates, so a track that ended this frame is noticed at once; the
    // reserved one, now unpaused, starts on the next update.
    if (bgmReserved && bgmChannels.size() == 2 && !bgmChannels[nextBgmChannelIndex]->Busy()) {
        bgmChannels[1 - nextBgmChannelIndex]->SetPaused(false);
        bgmReserved = false;
    }
}

// The flag affects music only, which otherwise fades for half a second; effects are cut in either
// case.
void SoundManager::StopAll(bool immediately) {
    StopBgm(immediately ? 0.0f : 0.5f);
    StopAllSe();
}

void SoundManager::ResetAudioDevice() {
    engine::AudioEngine::ResetDevice();
}

// Channels go first, giving back their counts while the clips still have their audio.
void SoundManager::Dispose() {
    for (auto& channel : bgmChannels) channel->Dispose();
    for (auto& channel : seChannels) channel->Dispose();
    if (clipManager) clipManager->Dispose();
}

// The destructor may follow; its own check of Instance and each channel's disposed flag make the
// repeat harmless.
void SoundManager::OnDestroy() {
    Dispose();
    if (Instance == this) Instance = nullptr;
}

// The pointer stays valid only until ManualStart rebuilds the channels or the manager is
// destroyed.
const SoundManager::Channel* SoundManager::SeChannel(int index) const {
    return ValidSeIndex(index) ? seChannels[index].get() : nullptr;
}

const SoundManager::Channel* SoundManager::BgmChannel(int index) const {
    return index >= 0 && index < static_cast<int>(bgmChannels.size()) ? bgmChannels[index].get() : nullptr;
}

void SoundManager::Reflect(engine::TypeBuilder<SoundManager>& t) {
    t.Field("seChannelCount", &SoundManager::seChannelCount)
        .Field("masterVolume", &SoundManager::masterVolume)
        .Field("bgmVolume", &SoundManager::bgmVolume)
        .Field("seVolume", &SoundManager::seVolume)
        .Field("assetRootPath", &SoundManager::assetRootPath)
        .Field("silenceDb", &SoundManager::silenceDb)
        .Field("clipCacheSize", &SoundManager::clipCacheSize)
        .Field("preloadClips", &SoundManager::preloadClips)
        .Method("StopAllSe", &SoundManager::StopAllSe)
        .Method("StopAllLoopSe", &SoundManager::StopAllLoopSe)
        .Method("UnloadUnused", &SoundManager::UnloadUnused);
}

} // namespace Pelkin::HyperCasual
