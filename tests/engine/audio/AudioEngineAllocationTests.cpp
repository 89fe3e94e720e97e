// Sounds first played mid-level (a boss's phase has its own) put their clips on the engine's list
// of buffered clips without allocating. Counting replaces the global operator new for this test
// binary (not under the address sanitizer, which keeps its own).
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioEngine.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/CountingNew.h"

TEST(AudioEngineAllocation, ClipsFirstBufferedMidLevel_JoinTheListWithoutAllocating) {
    if (!bench::COUNTING) GTEST_SKIP() << "the address sanitizer keeps its own operator new";
    constexpr int CLIPS = 48;
    std::vector<std::unique_ptr<engine::AudioClip>> clips;
    for (int i = 0; i < CLIPS; ++i)
        clips.push_back(std::make_unique<engine::AudioClip>("Boss/phase" + std::to_string(i), 22050, 1,
                                                            std::vector<int16_t>(64, 0)));
    // One buffered as the level starts.
    engine::AudioEngine::RegisterBuffer(clips[0].get());
    const uint64_t before = bench::Allocations();
    for (const auto& clip : clips) engine::AudioEngine::RegisterBuffer(clip.get());
    // Once more each: a clip is on the list once.
    for (const auto& clip : clips) engine::AudioEngine::RegisterBuffer(clip.get());
    EXPECT_EQ(bench::Allocations() - before, 0u);
    for (const auto& clip : clips) engine::AudioEngine::UnregisterBuffer(clip.get());
}
