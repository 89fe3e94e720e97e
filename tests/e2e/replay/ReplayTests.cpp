// A bot-driven session recorded through the recorder replays, in a fresh game, to the same state
// checksums and level completions; a changed input is caught.
#include "../GameSession.h"
#include "Bot.h"
#include "GameSetup.h"
#include "RunReport.h"

#include "engine/app/HeadlessDriver.h"
#include "engine/app/Recorder.h"
#include "engine/app/Replayer.h"
#include "engine/core/Paths.h"
#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "engine/core/Settings.h"
#include "engine/core/Time.h"
#include "engine/render/Screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

using namespace engine;

namespace {

constexpr int SEED = 7;

class ReplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/chainslash-replay-XXXXXX";
        dataDir = mkdtemp(pattern);
        Paths::SetAssetsDir(CHAINSLASH_SOURCE_DIR "/assets");
    }
    void TearDown() override {
        Settings::Reset();
        std::filesystem::remove_all(dataDir);
    }
    // Each run starts as the game does: empty user data, the same seed, a fresh clock. Every run
    // gets a folder of its own, since a finished level saves the progress there.
    void Fresh(const std::string& sub) {
        Paths::SetUserDataDir(dataDir + "/" + sub + std::to_string(++runs));
        Settings::Reset();
        StoreDefaultAbDraws();
        Random::InitState(SEED);
        Time::Reset();
        PrepareGame();
    }
    // A bot session of three levels, recorded the way the game's --bot --record does.
    Recording RecordBotSession() {
        Fresh("record");
        Scene scene("Game");
        RunReport* report = BuildGame(scene);
        EXPECT_NE(report, nullptr);
        RecordingHeader header;
        header.seed = SEED;
        Recorder recorder(header);
        LevelBot::Options options;
        options.levels = 3;
        LevelBot bot(options);
        auto feed = bot.feed;
        bot.feed = [&](int64_t frame, int id, const Vector2& pixel, PointerAction action) {
            feed(frame, id, pixel, action);
            recorder.AddPointerEvent({frame, id, action, pixel, Screen::width(), Screen::height()});
        };
        report->onCompletion = [&](const RunReport::Completion& c) {
            recorder.AddOutcome(c.frame, "level-completed", std::to_string(c.levelIndex));
        };
        HeadlessDriver driver(scene);
        driver.beforeFrame = [&](int64_t f) {
            report->frame = f;
            recorder.OnFrameStart(f, scene);
            bot.OnFrameStart(f);
        };
        const int64_t frames = driver.Run(60 * 120, [&] { return bot.Done(); });
        EXPECT_TRUE(bot.Done() && !bot.Failed());
        recorder.Finish(frames, scene);
        return recorder.GetRecording();
    }
    std::unique_ptr<Replayer> Replay(const Recording& recording) {
        Fresh("replay");
        Scene scene("Game");
        RunReport* report = BuildGame(scene);
        EXPECT_NE(report, nullptr);
        auto replayer = std::make_unique<Replayer>(recording);
        report->onCompletion = [&](const RunReport::Completion& c) {
            replayer->AddOutcome(c.frame, "level-completed", std::to_string(c.levelIndex));
        };
        HeadlessDriver driver(scene);
        driver.beforeFrame = [&](int64_t f) {
            report->frame = f;
            replayer->OnFrameStart(f, scene);
        };
        const int64_t frames = driver.Run(replayer->FrameCount());
        replayer->Finish(frames, scene);
        return replayer;
    }
    std::string dataDir;
    int runs = 0;
};

TEST_F(ReplayTest, BotSessionReplaysToIdenticalChecksums_AChangedDragIsCaught) {
    const Recording recorded = RecordBotSession();
    ASSERT_EQ(recorded.outcomes.size(), 3u) << "three levels completed while recording";
    ASSERT_FALSE(recorded.events.empty());
    ASSERT_GT(recorded.checksums.size(), 10u);

    // Through the text form, as a file on disk would be.
    std::string text, error;
    ASSERT_TRUE(recorded.ToText(text, error)) << error;
    auto parsed = Recording::Parse(text, "session.rec", error);
    ASSERT_TRUE(parsed) << error;

    auto same = Replay(*parsed);
    EXPECT_TRUE(same->Matched()) << same->Summary();
    EXPECT_EQ(same->ChecksumsCompared(), recorded.checksums.size());

    // A second replay in the same process matches too: nothing carries over between runs.
    auto again = Replay(*parsed);
    EXPECT_TRUE(again->Matched()) << again->Summary();

    // Moving the first drag's release far aside changes what the first slash hits.
    Recording changed = *parsed;
    auto up = std::find_if(changed.events.begin(), changed.events.end(),
                           [](const PointerEvent& e) { return e.kind == PointerAction::Up; });
    ASSERT_NE(up, changed.events.end());
    up->position.x = static_cast<float>(up->screenWidth) * 0.95f;
    up->position.y = static_cast<float>(up->screenHeight) * 0.5f;
    auto differs = Replay(changed);
    EXPECT_FALSE(differs->Matched());
    ASSERT_TRUE(differs->FirstDifference());
    EXPECT_GT(differs->FirstDifference()->frame, up->frame) << differs->Summary();
}

} // namespace
