// The game scene played headless through the same input path as a player: level one completes
// on a down slash, the completion timeline plays, the next level loads, and the UI
// controls reach the main system.
#include "GameSetup.h"
#include "RunReport.h"

#include "engine/app/HeadlessDriver.h"
#include "engine/core/GameObject.h"
#include "engine/core/LogCapture.h"
#include "engine/core/Paths.h"
#include "engine/core/Scene.h"
#include "engine/core/Settings.h"
#include "engine/core/Time.h"
#include "engine/render/Screen.h"
#include "engine/ui/EventSystem.h"
#include "framework/MainSystem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

using namespace engine;

namespace {

class GameSceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/chainslash-e2e-XXXXXX";
        dataDir = mkdtemp(pattern);
        Paths::SetUserDataDir(dataDir);
        Paths::SetAssetsDir(CHAINSLASH_SOURCE_DIR "/assets");
        Settings::Reset();
        Time::Reset();
        PrepareGame();
        scene = std::make_unique<Scene>("Game");
        report = BuildGame(*scene);
        ASSERT_NE(report, nullptr);
        driver = std::make_unique<HeadlessDriver>(*scene);
        driver->beforeFrame = [this](int64_t f) { report->frame = f; };
    }
    void TearDown() override {
        driver.reset();
        scene.reset();
        Settings::Reset();
        std::filesystem::remove_all(dataDir);
    }
    // Frames run until `done`, at most `limit`; -1 when it never held.
    int64_t RunUntil(const std::function<bool()>& done, int limit = 600) {
        for (int i = 1; i <= limit; ++i) {
            driver->StepFrame();
            if (done()) return i;
        }
        return -1;
    }
    // Pixel of a point given in the 1080 x 1920 reference, y from the top.
    static Vector2 Pixel(float refX, float refYFromTop) {
        float sx = static_cast<float>(Screen::width()) / 1080.0f;
        float sy = static_cast<float>(Screen::height()) / 1920.0f;
        return {refX * sx, static_cast<float>(Screen::height()) - refYFromTop * sy};
    }
    // A press, a straight drag over `steps` frames and a release, as a finger would.
    void Drag(Vector2 fromRef, Vector2 toRef, int steps) {
        EventSystem::current()->FeedPointer(0, Pixel(fromRef.x, fromRef.y), PointerAction::Down);
        driver->Run(2);
        for (int i = 1; i <= steps; ++i) {
            Vector2 p = fromRef + (toRef - fromRef) * (static_cast<float>(i) / static_cast<float>(steps));
            EventSystem::current()->FeedPointer(0, Pixel(p.x, p.y), PointerAction::Move);
            driver->Run(1);
        }
        EventSystem::current()->FeedPointer(0, Pixel(toRef.x, toRef.y), PointerAction::Up);
        driver->Run(2);
    }
    void Tap(float refX, float refYFromTop) { Drag({refX, refYFromTop}, {refX, refYFromTop}, 1); }

    std::string dataDir;
    std::unique_ptr<Scene> scene;
    std::unique_ptr<HeadlessDriver> driver;
    RunReport* report = nullptr;
};

} // namespace

TEST_F(GameSceneTest, DownSlashCompletesLevelOne_TimelinePlays_NextLevelLoadsAndIndexIsStored) {
    LogCapture log;
    ASSERT_NE(RunUntil([&] { return report->starts == 1; }, 120), -1) << "the first level starts";
    auto* main = Corvane::MainSystem::Singleton();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->CurrentLevelIndex(), 0);

    // Level one teaches the down slash: a drag toward the player crushes its single target.
    Drag({540, 700}, {540, 1500}, 12);
    ASSERT_NE(RunUntil([&] { return !report->completions.empty(); }, 400), -1)
        << "the slash completes level one";
    GameObject* timeline = scene->Find("CompleteTimeline");
    ASSERT_NE(timeline, nullptr);
    EXPECT_TRUE(timeline->ActiveInHierarchy()) << "the completion timeline shows";

    int64_t frames = RunUntil([&] { return report->starts == 2; }, 600);
    ASSERT_NE(frames, -1) << "the next level loads after the timeline and the pause";
    EXPECT_GT(frames, 60) << "not before the 1.5 s timeline and the 0.5 s wait";
    EXPECT_EQ(main->CurrentLevelIndex(), 1);
    EXPECT_EQ(Settings::GetInt(Corvane::MainSystem::LEVEL_INDEX_KEY, -1), 1);
    EXPECT_FALSE(timeline->ActiveInHierarchy()) << "hidden again for the new level";
    EXPECT_EQ(log.Errors(), 0);
}

TEST_F(GameSceneTest, RestartButtonReloadsTheLevelAndTheVibrationButtonSwapsIcons) {
    ASSERT_NE(RunUntil([&] { return report->starts == 1; }, 120), -1);
    GameObject* onIcon = scene->Find("OnIcon");
    ASSERT_NE(onIcon, nullptr);
    EXPECT_TRUE(onIcon->ActiveSelf());

    Tap(125, 145);
    EXPECT_NE(RunUntil([&] { return report->starts == 2; }, 120), -1) << "restart reloads the level";
    EXPECT_TRUE(report->completions.empty()) << "the press on the button did not count as a tap on the level";

    Tap(1080 - 125, 145);
    driver->Run(2);
    EXPECT_FALSE(onIcon->ActiveSelf());
    GameObject* offIcon = onIcon->transform()->Parent()->Find("OffIcon")->gameObject();
    EXPECT_TRUE(offIcon->ActiveSelf());
}
