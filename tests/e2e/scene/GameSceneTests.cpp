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
#include "presentation/CameraFraming.h"
#include "presentation/CameraSafeArea.h"

#include <gtest/gtest.h>

#include "services/SystemService.h"

#include <algorithm>
#include <cmath>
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

// The rig frames the running level's content on every screen shape: its box rests on the
// frame's bottom (or is lifted toward the middle) and stays inside the frame, and the strip the strokes are
// drawn in stays on the screen above the bottom edge.
TEST_F(GameSceneTest, CameraRig_FramesTheLevelsContentOnEveryScreenShape) {
    ASSERT_NE(RunUntil([&] { return report->starts == 1; }, 120), -1);
    auto* main = Corvane::MainSystem::Singleton();
    ASSERT_NE(main, nullptr);
    Camera* camera = main->MainCamera();
    ASSERT_NE(camera, nullptr);
    GameObject* rig = scene->Find("CameraRig");
    ASSERT_NE(rig, nullptr);
    ASSERT_NE(rig->GetComponent<CameraSafeArea>(), nullptr) << "on the rig";
    auto* framing = rig->GetComponent<CameraFraming>();
    ASSERT_NE(framing, nullptr) << "on the rig";
    EXPECT_EQ(framing->targetCamera.Get(), camera);
    EXPECT_EQ(camera->transform()->Parent(), rig->transform());
    ASSERT_NE(main->CurrentLevel(), nullptr);
    const auto content = framing->ContentBounds(*main->CurrentLevel()->sceneObject());
    ASSERT_TRUE(content.has_value()) << "the level's props";

    // Lowest and highest height on the screen (fractions), and the widest offset from the middle.
    struct Seen {
        float lowest = 2, highest = -2, widest = 0;
    };
    auto seen = [&](const Bounds& box) {
        Seen s;
        const Vector3 lo = box.Min(), hi = box.Max();
        for (int i = 0; i < 8; ++i) {
            const Vector3 v = camera->WorldToViewportPoint(
                Vector3((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z));
            s.lowest = std::min(s.lowest, v.y);
            s.highest = std::max(s.highest, v.y);
            s.widest = std::max(s.widest, std::abs(v.x - 0.5f));
        }
        return s;
    };
    constexpr float EPS = 3e-3f;
    struct Row {
        int width, height;
    };
    for (Row row : {Row{1080, 1920}, Row{1080, 2340}, Row{1080, 2520}, Row{1920, 1080}, Row{1536, 2048}}) {
        SCOPED_TRACE(std::to_string(row.width) + "x" + std::to_string(row.height));
        Screen::SetWindowSize(row.width, row.height);
        driver->Run(1);
        const Seen box = seen(*content);
        const Seen strip = seen(framing->StrokeSpace());
        EXPECT_GE(box.lowest, framing->bottom - EPS);
        EXPECT_GE(strip.lowest, framing->strokeBottom - EPS);
        // On the bottom, or lifted toward the middle no higher than the highest bottom and no
        // farther than the middle.
        const Seen shown = seen(*framing->ShownBounds(*main->CurrentLevel()->sceneObject()));
        const bool onBottom = std::abs(box.lowest - framing->bottom) < EPS ||
                              std::abs(strip.lowest - framing->strokeBottom) < EPS;
        const bool lifted = box.lowest <= framing->highestBottom + EPS &&
                            0.5f * (shown.lowest + shown.highest) <= 0.5f * framing->top + EPS;
        EXPECT_TRUE(onBottom || lifted) << "rests on the bottom: " << box.lowest << ", " << strip.lowest;
        EXPECT_LE(std::max(box.highest, strip.highest), framing->top + EPS);
        EXPECT_LE(std::max(box.widest, strip.widest), 0.5f - framing->side + EPS);
        EXPECT_GE(framing->Zoom(), 1.0f);
        EXPECT_NEAR(framing->SweepDepth(), std::max(content->Min().z, 0.0f) + framing->sweepInset, 1e-4f)
            << "sweeps read inside the content";
    }
    Screen::Reset();
}
