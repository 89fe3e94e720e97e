// A decoded sound (WAV, OGG, FLAC through libsndfile) held as 16-bit samples, shared by the
// sources that play it; and its asynchronous load by clip name, decoded on a worker thread and
// completed on the main thread when polled. A resource asset, so the resource layer can hand it out.
#pragma once

#include "engine/core/Routine.h"
#include "engine/data/Asset.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class AudioClip : public Asset {
public:
    AudioClip(std::string name, int frequency, int channels, std::vector<int16_t> pcm);
    ~AudioClip() override;
    AudioClip(const AudioClip&) = delete;
    AudioClip& operator=(const AudioClip&) = delete;

    const std::string& Name() const { return name_; }
    // Seconds.
    float Length() const;
    int Frequency() const { return frequency_; }
    int Channels() const { return channels_; }
    // Sample frames (one sample per channel each).
    int64_t Samples() const { return static_cast<int64_t>(pcm_.size()) / channels_; }
    // Interleaved 16-bit samples.
    const std::vector<int16_t>& Pcm() const { return pcm_; }

    // Starts loading the clip of that name (see ResolvePath); poll the request or wait on it from
    // a routine. Never throws; a failed load reports its error on the request.
    static std::shared_ptr<class AudioClipRequest> LoadAsync(const std::string& name);
    // Completes every finished load; the audio system calls it at the start of each frame.
    static void PollLoads();
    // Loads still on the worker thread.
    static int PendingLoads();
    // Finds the file of a clip name: the name as a path when it has a sound file extension,
    // else <clip root><name>.wav/.ogg/.flac, then the same under the assets folder (so both
    // "Lab/chain-hit4" and "Sounds/Lab/chain-hit4" work). Empty when there is none.
    static std::string ResolvePath(const std::string& name);
    // Folder clip names start from; the assets folder's Sounds/ by default, "" restores that.
    static void SetClipRoot(const std::string& dir);
    static std::string ClipRoot();
    // Stops the worker thread, dropping loads not yet started; the next load starts it again.
    static void StopLoader();

    // The OpenAL buffer of this clip on the current output, uploaded on first use; 0 without one.
    uint32_t Buffer() const;
    // Forgets the buffer (the output is closing); called by the audio engine.
    void ReleaseBuffer() const;

private:
    std::string name_;
    int frequency_;
    int channels_;
    std::vector<int16_t> pcm_;
    mutable uint32_t buffer_ = 0;
    mutable uint64_t bufferGeneration_ = 0;
};

enum class AudioLoadError {
    None,
    // No file for the name or path.
    MissingFile,
    // A file that libsndfile cannot decode as sound.
    NotASound,
};

struct AudioClipLoadResult {
    std::shared_ptr<AudioClip> clip;
    AudioLoadError error = AudioLoadError::None;
    std::string message;
};

// Decodes one file. Thread-safe and free of OpenAL calls, so a resource loader can wrap it and run it
// anywhere. The clip takes `name`, or the file name without folder and extension when it is empty.
AudioClipLoadResult LoadClipFile(const std::string& path, const std::string& name = {});

// An asynchronous clip load: not done, then done with a clip or with an error.
class AudioClipRequest : public AsyncOperation {
public:
    struct Shared;
    AudioClipRequest(std::string name, std::shared_ptr<Shared> shared);
    ~AudioClipRequest() override;

    const std::string& Name() const { return name_; }
    // Completes the request when the worker has finished with it; safe to call every frame.
    bool IsDone();
    // The clip once done and loaded; null before, and after a failure.
    std::shared_ptr<AudioClip> Clip() const { return result_.clip; }
    AudioLoadError Error() const { return result_.error; }
    const std::string& ErrorMessage() const { return result_.message; }

private:
    std::string name_;
    std::shared_ptr<Shared> shared_;
    AudioClipLoadResult result_;
};

} // namespace engine
