// Each of the four strokes played through the player's input path in a real level: a recorded
// drag is recognised as that stroke, the slash man's chain strikes the chosen target, and the
// target breaks (repeating the stroke where one hit is not enough) and counts for the level.
#include "../GameSession.h"

#include "engine/app/HeadlessDriver.h"
#include "engine/core/GameObject.h"
#include "engine/core/LogCapture.h"
#include "engine/core/Paths.h"
#include "engine/core/Scene.h"
#include "engine/core/Settings.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/Screen.h"
#include "engine/ui/EventSystem.h"
#include "framework/MainSystem.h"
#include "presentation/CameraFraming.h"
#include "props/CrushObject.h"
#include "slash/LocalLevel.h"
#include "slash/SlashData.h"
#include "slash/SlashMan.h"
#include "slash/SlashSystem.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

using namespace engine;

namespace {

enum class Stroke { Down, Up, LeftSweep, RightSweep };

const char* NameOf(Stroke s) {
    switch (s) {
    case Stroke::Down:
        return "down slash";
    case Stroke::Up:
        return "up slash";
    case Stroke::LeftSweep:
        return "left sweep";
    case Stroke::RightSweep:
        return "right sweep";
    }
    return "?";
}

// Which strokes a slash carries, as a readable list ("none" when it carries none).
std::string KindsOf(const SlashData& d) {
    std::string kinds;
    auto add = [&](bool set, Stroke s) {
        if (!set) return;
        if (!kinds.empty()) kinds += ", ";
        kinds += NameOf(s);
    };
    add(d.IsDownSlash, Stroke::Down);
    add(d.IsUpSlash, Stroke::Up);
    add(d.IsLeftSweep, Stroke::LeftSweep);
    add(d.IsRightSweep, Stroke::RightSweep);
    return kinds.empty() ? "none" : kinds;
}

// One pointer event of a recording, in the 1080 x 1920 reference with y from the top; the
// events of a recording are fed one per frame.
struct PointerStep {
    PointerAction action;
    Vector2 ref;
};

// A finger's press, a straight drag over `steps` frames and a release, as the recorder keeps it.
std::vector<PointerStep> RecordedDrag(Vector2 from, Vector2 to, int steps) {
    std::vector<PointerStep> events{{PointerAction::Down, from}};
    for (int i = 1; i <= steps; ++i)
        events.push_back({PointerAction::Move, from + (to - from) * (static_cast<float>(i) / steps)});
    events.push_back({PointerAction::Up, to});
    return events;
}

struct StrokeCase {
    const char* name;
    // The level, found by name in the V14_1 catalogue (its order follows the difficulty curve).
    const char* level;
    // Path of the target below the level root.
    const char* target;
    Vector2 from;
    Vector2 to;
    Stroke stroke;
    // A chain hit takes at most half a crate's strength, so some targets need the stroke again.
    int maxStrokes;
    // A sweep's height follows where the release's camera ray crosses the sweep plane, and the
    // camera frames each level anew: a sweep drag runs along the row that crosses it this high
    // (NaN: the drag's rows stand as given).
    float crossingHeight = NAN;
};

// The reference row (y from the top) whose camera ray crosses the sweep plane at `height`.
float RowCrossingAt(const Camera& camera, float height) {
    const Vector3 screen =
        camera.WorldToScreenPoint(Vector3(0, height, SlashSystem::SweepPlaneDepth(camera)));
    return (static_cast<float>(Screen::height()) - screen.y) * 1920.0f / static_cast<float>(Screen::height());
}

std::ostream& operator<<(std::ostream& os, const StrokeCase& c) {
    return os << c.name;
}

// Level 1's big target falls to one down or up slash; the sweeps cross level 5's row of crates,
// the one from the right ending on the leftmost crate, the one from the left on the rightmost.
const StrokeCase STROKES[] = {
    {"DownSlash", "Levels/V14_1/Level01", "Props/Target", {540, 700}, {540, 1500}, Stroke::Down, 1},
    {"UpSlash", "Levels/V14_1/Level01", "Props/Target", {540, 1500}, {540, 700}, Stroke::Up, 1},
    {"LeftSweep", "Levels/V14_1/Level05", "Props/Crate3", {200, 0}, {880, 0}, Stroke::LeftSweep, 2, -0.5f},
    {"RightSweep", "Levels/V14_1/Level05", "Props/Crate0", {880, 0}, {200, 0}, Stroke::RightSweep, 1, -0.5f},
};

class StrokeInLevel : public ::testing::TestWithParam<StrokeCase> {
protected:
    void SetUp() override { ASSERT_TRUE(session.Ready()); }

    int64_t RunUntil(const std::function<bool()>& done, int limit) { return session.RunUntil(done, limit); }
    void Play(const std::vector<PointerStep>& events) {
        for (const PointerStep& e : events) {
            EventSystem::current()->FeedPointer(0, GameSession::Pixel(e.ref), e.action);
            driver->StepFrame();
        }
    }

    // The main system opens the saved level first.
    GameSession session{V14_1IndexOf(GetParam().level)};
    HeadlessDriver* driver = session.driver.get();
    RunReport* report = session.report;
};

TEST_P(StrokeInLevel, RecordedDrag_IsThatStroke_StrikesTheTarget_AndCountsIt) {
    const StrokeCase& c = GetParam();
    LogCapture log;
    ASSERT_NE(RunUntil([&] { return report->starts == 1; }, 120), -1) << "the level starts";
    // Its own Start, which finds the slash system, runs on its first frame.
    driver->Run(2);
    Corvane::MainSystem* main = Corvane::MainSystem::Singleton();
    ASSERT_EQ(main->CurrentLevelIndex(), V14_1IndexOf(c.level));
    ASSERT_NE(main->CurrentLevel(), nullptr);
    Handle<LocalLevel> level(main->CurrentLevel()->sceneObject()->GetComponent<LocalLevel>());
    ASSERT_TRUE(level);
    SlashSystem* system = level->GetSlashSystem();
    ASSERT_NE(system, nullptr);
    Transform* targetTransform = level->transform()->Find(c.target);
    ASSERT_NE(targetTransform, nullptr) << c.target;
    Handle<CrushObject> target(targetTransform->GetComponent<CrushObject>());
    ASSERT_TRUE(target) << c.target << " counts for the level";
    const float fullStrength = target->RemainDamageHP();

    std::vector<SlashData> slashes;
    system->OnSlash().AddListener([&](const SlashData& d) { slashes.push_back(d); });
    bool broken = false;
    target->OnComplete().AddListener([&] { broken = true; });
    const int before = level->CompletedCount();

    Vector2 from = c.from;
    Vector2 to = c.to;
    if (!std::isnan(c.crossingHeight)) {
        ASSERT_NE(main->MainCamera(), nullptr);
        from.y = to.y = RowCrossingAt(*main->MainCamera(), c.crossingHeight);
    }
    const std::vector<PointerStep> drag = RecordedDrag(from, to, 12);
    for (int stroke = 1; stroke <= c.maxStrokes && !broken; ++stroke) {
        SCOPED_TRACE(stroke);
        Play(drag);
        ASSERT_EQ(slashes.size(), static_cast<size_t>(stroke)) << "one release, one slash";
        EXPECT_EQ(KindsOf(slashes.back()), NameOf(c.stroke));
        // The rig is done once it is back in the pool.
        ASSERT_NE(RunUntil([&] { return broken || !level->GetComponentInChildren<SlashMan>(); }, 400), -1);
        if (stroke == 1) {
            ASSERT_TRUE(target);
            EXPECT_LT(target->RemainDamageHP(), fullStrength)
                << "the first stroke's chain strikes " << c.target;
        }
    }
    EXPECT_TRUE(broken) << c.target << " breaks within " << c.maxStrokes << " stroke(s)";
    ASSERT_TRUE(level);
    EXPECT_GT(level->CompletedCount(), before);
    EXPECT_EQ(log.Errors(), 0);
}

// The framing zooms the lens per level; the chain's length follows the finger's drag on the
// screen, not how far the zoomed lens says it went.
TEST(StrokeFraming, SameFingerDrag_SameDragRatio_WhateverTheZoom) {
    GameSession session{0};
    ASSERT_TRUE(session.Ready());
    ASSERT_NE(session.RunUntil([&] { return session.report->starts == 1; }, 120), -1);
    session.driver->Run(2);
    Corvane::MainSystem* main = Corvane::MainSystem::Singleton();
    ASSERT_NE(main->MainCamera(), nullptr);
    auto* framing = main->MainCamera()->transform()->Parent()->GetComponent<CameraFraming>();
    ASSERT_NE(framing, nullptr);
    GameObject* levelObject = main->CurrentLevel()->sceneObject();
    SlashSystem* system = levelObject->GetComponent<LocalLevel>()->GetSlashSystem();
    ASSERT_NE(system, nullptr);
    std::vector<float> ratios;
    system->OnSlash().AddListener([&](const SlashData& d) { ratios.push_back(d.DragRatio); });
    // A sweep high over the props, so the level goes on; short enough that the ratio is not held
    // at its cap.
    const std::vector<PointerStep> drag = RecordedDrag({400, 500}, {750, 500}, 8);
    std::vector<float> zooms;
    for (float maxZoom : {std::max(framing->maxZoom, framing->portraitMaxZoom), 1.0f}) {
        framing->maxZoom = maxZoom;
        framing->portraitMaxZoom = maxZoom;
        framing->FrameLevel(*levelObject);
        zooms.push_back(framing->Zoom());
        for (const PointerStep& e : drag) {
            EventSystem::current()->FeedPointer(0, GameSession::Pixel(e.ref), e.action);
            session.driver->StepFrame();
        }
        session.RunUntil([&] { return !levelObject->GetComponentInChildren<SlashMan>(); }, 400);
    }
    ASSERT_EQ(ratios.size(), 2u);
    ASSERT_GT(zooms[0], zooms[1] + 0.05f) << "the level is framed with a zoom";
    EXPECT_LT(ratios[0], 0.99f);
    EXPECT_NEAR(ratios[0], ratios[1], 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(Strokes, StrokeInLevel, ::testing::ValuesIn(STROKES),
                         [](const ::testing::TestParamInfo<StrokeCase>& info) { return info.param.name; });

} // namespace
