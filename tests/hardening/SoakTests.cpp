// Long seeded random play of each catalogue, headless: no crash, no NaN or runaway body, no error
// in the log, no level left that can no longer be completed (the level bot finishes the one the
// play ends on), and resident memory flat after the warm-up. Too long for the test command: scripts/soak.sh
// runs it (CHAINSLASH_SOAK_MINUTES of game time per catalogue, 10 by default) in the sanitizer and the
// optimised builds.
#include "../e2e/GameSession.h"
#include "../e2e/PlayChecks.h"
#include "Bot.h"
#include "Catalogue.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/physics/Rigidbody.h"
#include "engine/ui/EventSystem.h"
#include "framework/LevelContracts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

using namespace engine;

namespace {

using playchecks::CompletionWatch;
using playchecks::ResidentKiB;

// Counts errors without keeping every message: an hour of play logs a lot.
class ErrorCount {
public:
    ErrorCount() {
        id_ = Log::Subscribe([this](const LogMessage& m) {
            if (m.type != LogType::Error && m.type != LogType::Exception) return;
            if (count_++ == 0) first_ = m.text;
        });
    }
    ~ErrorCount() { Log::Unsubscribe(id_); }
    int Count() const { return count_; }
    const std::string& First() const { return first_; }

private:
    int id_ = 0;
    int count_ = 0;
    std::string first_;
};

int SoakMinutes() {
    const char* asked = std::getenv("CHAINSLASH_SOAK_MINUTES");
    return asked ? std::max(1, std::atoi(asked)) : 10;
}

std::vector<std::string> CataloguesOnDisk() {
    std::vector<std::string> names;
    for (const auto& entry :
         std::filesystem::directory_iterator(CHAINSLASH_SOURCE_DIR "/assets/Levels/Catalogues"))
        if (entry.path().extension() == ".json") names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

class Soak : public ::testing::TestWithParam<std::string> {};

TEST_P(Soak, DISABLED_SeededRandomPlay_NoCrashNaNRunawayErrorLostLevelOrMemoryGrowth) {
    const int minutes = SoakMinutes();
    const int64_t totalFrames = static_cast<int64_t>(minutes) * 60 * 60;
    // Caches, pools and the allocator settle in the first fifth (at most two minutes).
    const int64_t warmUpFrames = std::min<int64_t>(totalFrames / 5, 2 * 60 * 60);
    Random::InitState(11);
    ErrorCount errors;
    long residentAfterWarmUp = 0, residentAtEnd = 0, residentPeak = 0;
    {
        GameSession session;
        ASSERT_TRUE(session.Ready());
        std::string error;
        const std::shared_ptr<Corvane::LevelMasterData> catalogue = LoadCatalogue(GetParam(), error);
        ASSERT_NE(catalogue, nullptr) << error;
        UseCatalogue(*session.report, catalogue);
        HeadlessDriver& driver = *session.driver;
        std::mt19937 random(std::hash<std::string>{}(GetParam()) & 0xffffffu);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        CompletionWatch watch;
        std::string bad, lost;
        auto step = [&] {
            driver.Run(1);
            if (lost.empty()) lost = watch.Check();
            if (driver.FramesRun() == warmUpFrames) residentAfterWarmUp = ResidentKiB();
        };
        while (driver.FramesRun() < totalFrames && bad.empty() && lost.empty()) {
            // Anywhere on the screen, the buttons included: a press, a few moves, a release.
            const float w = static_cast<float>(Screen::width());
            const float h = static_cast<float>(Screen::height());
            const Vector2 from(unit(random) * w, unit(random) * h);
            const Vector2 to(unit(random) * w, unit(random) * h);
            const int moves = 1 + static_cast<int>(unit(random) * 15);
            EventSystem::current()->FeedPointer(0, from, PointerAction::Down);
            step();
            for (int i = 1; i <= moves; ++i) {
                EventSystem::current()->FeedPointer(0, from + (to - from) * (static_cast<float>(i) / moves),
                                                    PointerAction::Move);
                step();
            }
            EventSystem::current()->FeedPointer(0, to, PointerAction::Up);
            for (int wait = 1 + static_cast<int>(unit(random) * 60); wait > 0; --wait) step();
            bad = playchecks::BadBody(*session.scene, true);
            residentPeak = std::max(residentPeak, ResidentKiB());
        }
        EXPECT_EQ(bad, "") << "a body left the level or is not finite";
        EXPECT_EQ(lost, "") << "the level can no longer be completed";
        EXPECT_GE(driver.FramesRun(), totalFrames);
        EXPECT_GE(session.report->completions.size(), 1u) << "the play did reach the end of a level";
        residentAtEnd = ResidentKiB();
        // Whatever state the play left the level in, aimed strokes (and RETRY where a target is out
        // of reach, as a player would press it) still complete it.
        const size_t completedBefore = session.report->completions.size();
        LevelBot bot(LevelBot::Options{});
        driver.beforeFrame = [&](int64_t f) {
            session.report->frame = f;
            bot.OnFrameStart(f);
        };
        const int64_t takeOverUntil = driver.FramesRun() + 2 * 60 * 60;
        while (session.report->completions.size() == completedBefore && driver.FramesRun() < takeOverUntil)
            driver.Run(1);
        EXPECT_GT(session.report->completions.size(), completedBefore)
            << "the level the play left was not completed in two minutes of aimed strokes";
        std::printf("soak %s: %d min of game time, %lld frames, %d levels started, %zu completed, "
                    "resident %ld KiB after warm-up, %ld KiB at the end (%+.2f %%), peak %ld KiB\n",
                    GetParam().c_str(), minutes, static_cast<long long>(driver.FramesRun()),
                    session.report->starts, session.report->completions.size(), residentAfterWarmUp,
                    residentAtEnd,
                    100.0 * (static_cast<double>(residentAtEnd) / std::max(1L, residentAfterWarmUp) - 1.0),
                    residentPeak);
    }
    EXPECT_EQ(errors.Count(), 0) << errors.First();
    ASSERT_GT(residentAfterWarmUp, 0);
    EXPECT_LT(static_cast<double>(residentAtEnd), residentAfterWarmUp * 1.05)
        << "resident KiB after warm-up: " << residentAfterWarmUp << ", at the end: " << residentAtEnd;
}

INSTANTIATE_TEST_SUITE_P(EveryCatalogue, Soak, ::testing::ValuesIn(CataloguesOnDisk()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

} // namespace
