// Shared set-up for the audio tests: a scratch folder of generated clips, and waiting for a load.
#pragma once

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioEngine.h"
#include "engine/core/Paths.h"
#include "engine/core/Time.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace audiotest {

namespace fs = std::filesystem;

// A sine tone written by libsndfile; `format` is SF_FORMAT_WAV or SF_FORMAT_FLAC.
inline void WriteTone(const std::string& path, float seconds, int frequency, int channels,
                      int format = SF_FORMAT_WAV) {
    SF_INFO info{};
    info.samplerate = frequency;
    info.channels = channels;
    info.format = format | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    // A fatal assertion returns only from this void function, so after a failed open the caller
    // carries on and the trouble shows up again when the clip is loaded.
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    int frames = static_cast<int>(seconds * frequency);
    // Samples are interleaved, so the buffer holds frames times channels: 0.5 s of stereo at 22050
    // Hz is 11025 frames and 22050 samples.
    std::vector<short> pcm(static_cast<size_t>(frames) * channels);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            pcm[static_cast<size_t>(i) * channels + c] = static_cast<short>(8000 * std::sin(i * 0.05));
    sf_writef_short(file, pcm.data(), frames);
    sf_close(file);
}

// Completes a load the way the frame loop does, waiting for the worker (5 s at most).
inline std::shared_ptr<engine::AudioClipRequest> LoadNow(const std::string& name) {
    auto request = engine::AudioClip::LoadAsync(name);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // PollLoads has to run in this loop, since no frame loop runs here to do it. A timeout is not
    // reported: the request comes back unfinished, and the caller must check isDone().
    while (!request->isDone() && std::chrono::steady_clock::now() < deadline) {
        engine::AudioClip::PollLoads();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return request;
}

inline void Sleep(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

class AudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Time::Reset();
        // The process id keeps test processes running side by side out of each other's folder. The
        // trailing slash matters because names are appended to dir directly.
        dir = (fs::temp_directory_path() / ("audio-test-" + std::to_string(getpid()))).string() + "/";
        fs::create_directories(dir + "Sub");
        engine::AudioClip::SetClipRoot(dir);
        engine::Paths::SetAssetsDir(CHAINSLASH_SOURCE_DIR "/assets");
    }
    void TearDown() override {
        // The device switch and the clip root are static and outlive the fixture, so both are put
        // back for the next test. The error_code overload keeps a failed delete from throwing.
        engine::AudioEngine::SetNoDeviceForTesting(false);
        engine::AudioClip::SetClipRoot("");
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // Writes the tone as a 22050 Hz WAV under the clip root, then loads it by the same name
    // without the extension. The checks are not fatal, so a failed load returns null to the test.
    std::shared_ptr<engine::AudioClip> Tone(const std::string& name, float seconds, int channels = 1) {
        WriteTone(dir + name + ".wav", seconds, 22050, channels);
        auto request = LoadNow(name);
        EXPECT_TRUE(request->isDone());
        EXPECT_NE(request->Clip(), nullptr) << request->ErrorMessage();
        return request->Clip();
    }

    std::string dir;
};

} // namespace audiotest
