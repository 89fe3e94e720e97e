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
#include "engine/render/Camera.h"
#include "engine/render/Screen.h"
#include "engine/ui/EventSystem.h"
#include "framework/MainSystem.h"
#include "presentation/CameraSafeArea.h"

#include <gtest/gtest.h>

#include "services/SystemService.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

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

TEST_F(GameSceneTest, DebugLevelButtons_StepThroughTheCatalogueAndStoreTheIndex) {
    ASSERT_NE(RunUntil([&] { return report->starts == 1; }, 120), -1);
    auto* service = scene->FindObjectOfType<Pelkin::HyperCasual::SystemService>();
    ASSERT_NE(service, nullptr);
    ASSERT_TRUE(service->OnNextLevelButton && service->OnPrevLevelButton) << "the adapter wires both buttons";
    service->OnNextLevelButton();
    ASSERT_NE(RunUntil([&] { return report->starts == 2; }, 120), -1);
    EXPECT_EQ(Corvane::MainSystem::Singleton()->CurrentLevelIndex(), 1);
    EXPECT_EQ(Settings::GetInt(Corvane::MainSystem::LEVEL_INDEX_KEY, -1), 1);
    service->OnPrevLevelButton();
    ASSERT_NE(RunUntil([&] { return report->starts == 3; }, 120), -1);
    EXPECT_EQ(Corvane::MainSystem::Singleton()->CurrentLevelIndex(), 0);
}

// The rig's safe area moves the main camera so that what a 1080 x 1920 screen shows of the level
// stays in view on any screen shape, filling the width on narrower screens and the height on wider
// ones.
TEST_F(GameSceneTest, CameraRigSafeArea_KeepsThePortraitFramingOnEveryScreenShape) {
    ASSERT_NE(RunUntil([&] { return report->starts == 1; }, 120), -1);
    auto* main = Corvane::MainSystem::Singleton();
    ASSERT_NE(main, nullptr);
    Camera* camera = main->MainCamera();
    ASSERT_NE(camera, nullptr);
    GameObject* rig = scene->Find("CameraRig");
    ASSERT_NE(rig, nullptr);
    auto* safeArea = rig->GetComponent<CameraSafeArea>();
    ASSERT_NE(safeArea, nullptr) << "on the rig";
    EXPECT_EQ(safeArea->targetCamera.Get(), camera);
    EXPECT_EQ(camera->transform()->Parent(), rig->transform());

    // The screen corners on the plane the safe area frames, as the reference screen shows them.
    Screen::SetWindowSize(1080, 1920);
    driver->Run(1);
    std::vector<Vector3> frame;
    for (Vector2 corner : {Vector2(0, 0), Vector2(1080, 0), Vector2(0, 1920), Vector2(1080, 1920)})
        frame.push_back(camera->ScreenToWorldPoint(Vector3(corner, safeArea->depth)));

    struct Row {
        int width, height;
        bool fillsWidth;
    };
    for (Row row : {Row{1536, 2048, false}, Row{1080, 2400, true}, Row{1080, 1920, true}}) {
        SCOPED_TRACE(std::to_string(row.width) + "x" + std::to_string(row.height));
        Screen::SetWindowSize(row.width, row.height);
        driver->Run(1);
        float minX = 2, maxX = -1, minY = 2, maxY = -1;
        for (const Vector3& p : frame) {
            const Vector3 s = camera->WorldToScreenPoint(p);
            minX = std::min(minX, s.x / row.width);
            maxX = std::max(maxX, s.x / row.width);
            minY = std::min(minY, s.y / row.height);
            maxY = std::max(maxY, s.y / row.height);
        }
        EXPECT_GE(minX, -0.005f);
        EXPECT_LE(maxX, 1.005f);
        EXPECT_GE(minY, -0.005f);
        EXPECT_LE(maxY, 1.005f);
        EXPECT_NEAR(row.fillsWidth ? maxX - minX : maxY - minY, 1.0f, 0.01f);
    }
    Screen::Reset();
}
