/*
 * Turns clip names into decoded 16-bit samples on one worker thread and uploads them to OpenAL on
 * first use. A load passes from the main thread's queue to the worker, which resolves the name,
 * decodes the file and leaves the result in a block shared with the request. Polling on the main
 * thread then moves that result into the request and finishes it. Uploaded buffers are tied to the
 * audio engine's device generation, so a clip outlives a closed output and uploads its samples
 * again to the next one.
 */
#include "engine/audio/AudioClip.h"

#include "engine/audio/AudioEngine.h"
#include "engine/core/Log.h"
#include "engine/core/Paths.h"

#include <AL/al.h>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <sndfile.h>
#include <thread>

namespace fs = std::filesystem;

namespace engine {

// Owned jointly by the worker's job and the request, so the worker can still write its result
// after the caller has dropped the request.
struct AudioClipRequest::Shared {
    std::mutex mutex;
    bool finished = false;
    AudioClipLoadResult result;
};

namespace {

constexpr const char* SOUND_EXTENSIONS[] = {".wav", ".ogg", ".flac"};

bool IsFile(const std::string& path) {
    // The error_code overload reports failure by returning false, where the other would throw,
    // here possibly on the worker thread.
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

bool HasSoundExtension(const std::string& name) {
    std::string ext = fs::path(name).extension().string();
    // std::tolower is undefined for negative values, so bytes above 127 must arrive as unsigned
    // char.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const char* known : SOUND_EXTENSIONS)
        if (ext == known) return true;
    return false;
}

// Empty stays empty, so an unset folder does not turn into "/", the file system root.
std::string WithSlash(std::string dir) {
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir;
}

std::mutex& RootMutex() {
    static std::mutex mutex;
    return mutex;
}

// Guarded by RootMutex, because the worker resolves names while another thread may set the root.
std::string& RootOverride() {
    static std::string root;
    return root;
}

// The worker thread that decodes clips, started with the first load.
class Loader {
public:
    // Destroying a std::thread that is still joinable ends the process, so the worker is joined
    // first.
    ~Loader() { Stop(); }

    void Add(std::string name, std::shared_ptr<AudioClipRequest::Shared> shared) {
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back({std::move(name), std::move(shared)});
            // Cleared so that a loader stopped earlier runs again. The thread is started under the
            // same lock, which keeps two callers from starting two.
            stopping_ = false;
            if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
        }
        ++pending_;
        wake_.notify_one();
    }

    void Stop() {
        // The thread is moved out under the lock but joined after it is released: the worker needs
        // the mutex to see stopping_, so joining while holding it would deadlock.
        std::thread thread;
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            // Takes off the queued jobs alone; one already being decoded lowers the count itself
            // when it ends.
            pending_ -= static_cast<int>(jobs_.size());
            jobs_.clear();
            thread.swap(thread_);
        }
        wake_.notify_all();
        if (thread.joinable()) thread.join();
    }

    int Pending() const { return pending_; }

private:
    struct Job {
        std::string name;
        std::shared_ptr<AudioClipRequest::Shared> shared;
    };

    void Run() {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex_);
                // The condition is tested before sleeping, so a notify sent while the worker was
                // decoding is not lost.
                wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
                if (stopping_) return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            // Resolving and decoding run without the queue mutex, so adding a load does not wait
            // for a file to be read.
            AudioClipLoadResult result;
            std::string path = AudioClip::ResolvePath(job.name);
            if (path.empty()) {
                result.error = AudioLoadError::MissingFile;
                result.message = "no sound file for clip \"" + job.name + "\"";
            } else {
                result = LoadClipFile(path, job.name);
            }
            {
                std::lock_guard lock(job.shared->mutex);
                job.shared->result = std::move(result);
                job.shared->finished = true;
            }
            --pending_;
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    std::thread thread_;
    bool stopping_ = false;
    std::atomic<int> pending_{0};
};

Loader& TheLoader() {
    static Loader loader;
    return loader;
}

// Requests not yet completed, for PollLoads; main thread only.
std::vector<std::weak_ptr<AudioClipRequest>>& OpenRequests() {
    static std::vector<std::weak_ptr<AudioClipRequest>> requests;
    return requests;
}

// Averages any number of channels into one; OpenAL plays mono and stereo only.
std::vector<int16_t> DownmixToMono(const std::vector<int16_t>& pcm, int channels) {
    // Works frame by frame: four channels holding 100, 200, -100 and 0 sum to 200 and give 50. The
    // sum is an int because several 16-bit values can overflow 16 bits.
    std::vector<int16_t> mono(pcm.size() / channels);
    for (size_t frame = 0; frame < mono.size(); ++frame) {
        int sum = 0;
        for (int c = 0; c < channels; ++c) sum += pcm[frame * channels + c];
        mono[frame] = static_cast<int16_t>(sum / channels);
    }
    return mono;
}

} // namespace

// The lower limits of 1 keep Samples() and Length() from dividing by zero. Data with more than two
// channels must be mixed down beforehand, since clamping the count does not change the samples.
AudioClip::AudioClip(std::string name, int frequency, int channels, std::vector<int16_t> pcm)
    : name_(std::move(name)), frequency_(std::max(1, frequency)), channels_(std::clamp(channels, 1, 2)),
      pcm_(std::move(pcm)) {
    SetPath(name_);
}

AudioClip::~AudioClip() {
    if (buffer_) {
        ReleaseBuffer();
        AudioEngine::UnregisterBuffer(this);
    }
}

float AudioClip::Length() const {
    return static_cast<float>(static_cast<double>(Samples()) / frequency_);
}

uint32_t AudioClip::Buffer() const {
    if (buffer_ && bufferGeneration_ == AudioEngine::DeviceGeneration()) return buffer_;
    // A buffer from an older generation went with its device, so its id is forgotten, not deleted.
    buffer_ = 0;
    if (!AudioEngine::EnsureOpen()) return 0;
    // Clears any earlier error, so the check below reports on alGenBuffers alone.
    alGetError();
    ALuint id = 0;
    alGenBuffers(1, &id);
    if (alGetError() != AL_NO_ERROR) {
        Log::Warning("Audio: no buffer could be made for clip \"" + name_ + "\"");
        return 0;
    }
    alBufferData(id, channels_ == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, pcm_.data(),
                 static_cast<ALsizei>(pcm_.size() * sizeof(int16_t)), frequency_);
    if (alGetError() != AL_NO_ERROR) {
        alDeleteBuffers(1, &id);
        Log::Warning("Audio: the samples of clip \"" + name_ + "\" were refused by the output");
        return 0;
    }
    buffer_ = id;
    // Read after EnsureOpen, which raises the generation when it opens the device.
    bufferGeneration_ = AudioEngine::DeviceGeneration();
    AudioEngine::RegisterBuffer(const_cast<AudioClip*>(this));
    return buffer_;
}

void AudioClip::ReleaseBuffer() const {
    // The engine calls this while closing, before it raises the generation, so the ids still match
    // and the buffer is deleted.
    if (buffer_ && bufferGeneration_ == AudioEngine::DeviceGeneration() && AudioEngine::HasDevice()) {
        ALuint id = buffer_;
        alDeleteBuffers(1, &id);
        alGetError();
    }
    buffer_ = 0;
}

AudioClipLoadResult LoadClipFile(const std::string& path, const std::string& name) {
    AudioClipLoadResult result;
    if (!IsFile(path)) {
        result.error = AudioLoadError::MissingFile;
        result.message = "no sound file at " + path;
        return result;
    }
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) {
        result.error = AudioLoadError::NotASound;
        result.message = "not a sound file: " + path + " (" + sf_strerror(nullptr) + ")";
        return result;
    }
    if (info.channels < 1 || info.samplerate < 1) {
        sf_close(file);
        result.error = AudioLoadError::NotASound;
        result.message = "not a sound file: " + path + " (no channels or no sample rate)";
        return result;
    }
    // Float files are scaled to full range instead of clipped.
    sf_command(file, SFC_SET_SCALE_FLOAT_INT_READ, nullptr, SF_TRUE);
    std::vector<int16_t> pcm;
    // Sized in values, while the read below counts frames: six channels need 4096 * 6 = 24576
    // values.
    std::vector<int16_t> chunk(4096 * static_cast<size_t>(info.channels));
    for (;;) {
        sf_count_t frames = sf_readf_short(file, chunk.data(), 4096);
        if (frames <= 0) break;
        pcm.insert(pcm.end(), chunk.begin(), chunk.begin() + frames * info.channels);
    }
    // The error must be read before sf_close, which frees the handle. A file that breaks off
    // partway keeps the samples decoded so far.
    bool decodeFailed = sf_error(file) != SF_ERR_NO_ERROR;
    std::string decodeError = decodeFailed ? sf_strerror(file) : "";
    sf_close(file);
    if (decodeFailed && pcm.empty()) {
        result.error = AudioLoadError::NotASound;
        result.message = "not a sound file: " + path + " (" + decodeError + ")";
        return result;
    }
    int channels = info.channels;
    if (channels > 2) {
        pcm = DownmixToMono(pcm, channels);
        channels = 1;
    }
    std::string clipName = name.empty() ? fs::path(path).stem().string() : name;
    result.clip = std::make_shared<AudioClip>(std::move(clipName), info.samplerate, channels, std::move(pcm));
    return result;
}

std::string AudioClip::ResolvePath(const std::string& name) {
    if (name.empty()) return {};
    if (HasSoundExtension(name) && IsFile(name)) return name;
    std::string roots[2] = {ClipRoot(), WithSlash(Paths::AssetsDir())};
    for (const std::string& root : roots) {
        // With an empty root, names would be looked up in the working directory.
        if (root.empty() || root == "/") continue;
        if (HasSoundExtension(name) && IsFile(root + name)) return root + name;
        for (const char* ext : SOUND_EXTENSIONS)
            if (IsFile(root + name + ext)) return root + name + ext;
    }
    return {};
}

void AudioClip::SetClipRoot(const std::string& dir) {
    std::lock_guard lock(RootMutex());
    RootOverride() = WithSlash(dir);
}

std::string AudioClip::ClipRoot() {
    {
        std::lock_guard lock(RootMutex());
        // Returned by value, so the caller holds a copy once the lock is released.
        if (!RootOverride().empty()) return RootOverride();
    }
    std::string assets = Paths::AssetsDir();
    return assets.empty() ? std::string() : WithSlash(assets) + "Sounds/";
}

std::shared_ptr<AudioClipRequest> AudioClip::LoadAsync(const std::string& name) {
    auto shared = std::make_shared<AudioClipRequest::Shared>();
    auto request = std::make_shared<AudioClipRequest>(name, shared);
    TheLoader().Add(name, std::move(shared));
    auto& open = OpenRequests();
    // Drops abandoned requests here too, so the list stays short even when nothing polls.
    std::erase_if(open, [](const std::weak_ptr<AudioClipRequest>& r) { return r.expired(); });
    open.push_back(request);
    return request;
}

void AudioClip::PollLoads() {
    auto& open = OpenRequests();
    if (open.empty()) return;
    // A copy: completing a request may run code that starts another load.
    std::vector<std::weak_ptr<AudioClipRequest>> requests = open;
    for (const auto& weak : requests)
        if (auto request = weak.lock()) request->IsDone();
    // Prunes the live list, not the copy, so loads started during completion are kept.
    std::erase_if(open, [](const std::weak_ptr<AudioClipRequest>& weak) {
        auto request = weak.lock();
        return !request || request->isDone();
    });
}

int AudioClip::PendingLoads() {
    return TheLoader().Pending();
}

void AudioClip::StopLoader() {
    TheLoader().Stop();
}

AudioClipRequest::AudioClipRequest(std::string name, std::shared_ptr<Shared> shared)
    : name_(std::move(name)), shared_(std::move(shared)) {}

AudioClipRequest::~AudioClipRequest() = default;

bool AudioClipRequest::IsDone() {
    if (isDone()) return true;
    {
        std::lock_guard lock(shared_->mutex);
        if (!shared_->finished) return false;
        result_ = std::move(shared_->result);
    }
    // The result is in place before Finish(), so code it resumes can read the clip. Later calls
    // return at the top and do not touch the released block.
    shared_.reset();
    Finish();
    return true;
}

} // namespace engine
