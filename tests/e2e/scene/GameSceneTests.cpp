// The game scene played headless through the same input path as a player: level one completes
// on a down slash, the completion timeline plays, the next level loads, and the UI
// controls reach the main system.
#include "../GameSession.h"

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
    void SetUp() override { ASSERT_TRUE(session.Ready()); }

    int64_t RunUntil(const std::function<bool()>& done, int limit = 600) {
        return session.RunUntil(done, limit);
    }
    // A press, a straight drag over `steps` frames and a release, as a finger would.
    void Drag(Vector2 fromRef, Vector2 toRef, int steps) {
        EventSystem::current()->FeedPointer(0, GameSession::Pixel(fromRef), PointerAction::Down);
        driver->Run(2);
        for (int i = 1; i <= steps; ++i) {
            Vector2 p = fromRef + (toRef - fromRef) * (static_cast<float>(i) / static_cast<float>(steps));
            EventSystem::current()->FeedPointer(0, GameSession::Pixel(p), PointerAction::Move);
            driver->Run(1);
        }
        EventSystem::current()->FeedPointer(0, GameSession::Pixel(toRef), PointerAction::Up);
        driver->Run(2);
    }
    void Tap(float refX, float refYFromTop) { Drag({refX, refYFromTop}, {refX, refYFromTop}, 1); }

    GameSession session;
    Scene* scene = session.scene.get();
    HeadlessDriver* driver = session.driver.get();
    RunReport* report = session.report;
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
