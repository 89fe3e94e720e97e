// Ten minutes of game time of random seeded drags: no crash, no NaN or runaway body, no error in
// the log, no level left that can no longer be completed, and resident memory stays flat between
// minute 2 and the end. The sanitizer build runs two minutes without the memory check (its
// allocator keeps freed memory in quarantine). Seeded strokes aimed at the ground of every level
// of every catalogue must never lose a completion target without its condition.
#include "../GameSession.h"
#include "../PlayChecks.h"
#include "Catalogue.h"
#include "GameSetup.h"
#include "RunReport.h"

#include "engine/app/HeadlessDriver.h"
#include "engine/core/GameObject.h"
#include "engine/core/LogCapture.h"
#include "engine/core/Paths.h"
#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "engine/core/Settings.h"
#include "engine/core/Time.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Camera.h"
#include "engine/render/Screen.h"
#include "engine/ui/EventSystem.h"
#include "framework/AbstractLevel.h"
#include "framework/LevelContracts.h"
#include "framework/LevelMasterData.h"
#include "framework/MainSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace engine;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr int MINUTES = 2;
constexpr bool CHECK_MEMORY = false;
#else
constexpr int MINUTES = 10;
constexpr bool CHECK_MEMORY = true;
#endif

using playchecks::CompletionWatch;
using playchecks::ResidentKiB;

TEST(Monkey, RandomDragsForMinutes_NoCrashNaNRunawayErrorOrMemoryGrowth) {
    char pattern[] = "/tmp/chainslash-monkey-XXXXXX";
    const std::string dataDir = mkdtemp(pattern);
    Paths::SetUserDataDir(dataDir);
    Paths::SetAssetsDir(CHAINSLASH_SOURCE_DIR "/assets");
    Settings::Reset();
    Random::InitState(3);
    Time::Reset();
    PrepareGame();
    LogCapture log;
    long residentAtTwo = 0;
    long residentAtEnd = 0;
    {
        Scene scene("Game");
        RunReport* report = BuildGame(scene);
        ASSERT_NE(report, nullptr);
        HeadlessDriver driver(scene);
        driver.beforeFrame = [&](int64_t f) { report->frame = f; };
        std::mt19937 random(12345);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        const int64_t totalFrames = static_cast<int64_t>(MINUTES) * 60 * 60;
        std::string bad;
        std::string lost;
        CompletionWatch watch;
        while (driver.FramesRun() < totalFrames && bad.empty() && lost.empty()) {
            // Anywhere on the screen, the buttons included: a press, a few moves, a release.
            const float w = static_cast<float>(Screen::width());
            const float h = static_cast<float>(Screen::height());
            const Vector2 from(unit(random) * w, unit(random) * h);
            const Vector2 to(unit(random) * w, unit(random) * h);
            const int steps = 1 + static_cast<int>(unit(random) * 15);
            EventSystem::current()->FeedPointer(0, from, PointerAction::Down);
            driver.Run(1);
            for (int i = 1; i <= steps; ++i) {
                EventSystem::current()->FeedPointer(0, from + (to - from) * (static_cast<float>(i) / steps),
                                                    PointerAction::Move);
                driver.Run(1);
            }
            EventSystem::current()->FeedPointer(0, to, PointerAction::Up);
            for (int wait = 1 + static_cast<int>(unit(random) * 60); wait > 0 && lost.empty(); --wait) {
                driver.Run(1);
                lost = watch.Check();
            }
            bad = playchecks::BadBody(scene, false);
            if (residentAtTwo == 0 && driver.FramesRun() >= 2 * 60 * 60) residentAtTwo = ResidentKiB();
        }
        EXPECT_EQ(bad, "") << "a body left the level or is not finite";
        EXPECT_EQ(lost, "") << "the level can no longer be completed";
        EXPECT_GE(Time::unscaledTime(), MINUTES * 60.0 - 1.0);
        EXPECT_GE(report->starts, 2) << "the drags did play (levels were completed or restarted)";
        residentAtEnd = ResidentKiB();
    }
    EXPECT_EQ(log.Errors(), 0) << (log.Errors() ? log.messages.back().text : "");
    if (CHECK_MEMORY) {
        ASSERT_GT(residentAtTwo, 0);
        EXPECT_LT(static_cast<double>(residentAtEnd), residentAtTwo * 1.05)
            << "resident KiB at minute 2: " << residentAtTwo << ", at the end: " << residentAtEnd;
    }
    Settings::Reset();
    std::filesystem::remove_all(dataDir);
}

// Every catalogue in the asset folder, read without the engine so the cases exist before it starts.
std::vector<std::string> CataloguesOnDisk() {
    std::vector<std::string> names;
    for (const auto& entry :
         std::filesystem::directory_iterator(CHAINSLASH_SOURCE_DIR "/assets/Levels/Catalogues"))
        if (entry.path().extension() == ".json") names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

class MonkeyStrokes : public ::testing::TestWithParam<std::string> {};

// Forty seeded strokes on each level: a press on a ground point (x -6..6, z -2..12) and a drag of
// random length and direction, as the strokes that once knocked targets off the field.
TEST_P(MonkeyStrokes, SeededStrokesOnEveryLevel_NeverLoseATargetWithoutItsCondition) {
    std::string error;
    PrepareGame();
    Paths::SetAssetsDir(CHAINSLASH_SOURCE_DIR "/assets");
    std::shared_ptr<Corvane::LevelMasterData> catalogue = LoadCatalogue(GetParam(), error);
    ASSERT_NE(catalogue, nullptr) << error;
    constexpr int STROKES = 40;
    constexpr int RUNS = 4;
    for (int run = 0; run < RUNS * catalogue->Count(); ++run) {
        const int levelIndex = run % catalogue->Count();
        SCOPED_TRACE(GetParam() + " level " + std::to_string(levelIndex) + " run " + std::to_string(run));
        Random::InitState(1);
        LogCapture log;
        GameSession session(levelIndex);
        ASSERT_TRUE(session.Ready());
        UseCatalogue(*session.report, catalogue);
        HeadlessDriver& driver = *session.driver;
        CompletionWatch watch;
        ASSERT_NE(session.RunUntil([&] { return session.report->starts == 1; }, 120), -1);
        auto* main = Corvane::MainSystem::Singleton();
        ASSERT_NE(main, nullptr);
        ASSERT_EQ(main->CurrentLevelIndex(), levelIndex);
        auto* level = dynamic_cast<Corvane::AbstractLevel*>(main->CurrentLevel());
        ASSERT_NE(level, nullptr);
        // The next level loads two seconds after a completion; stop before the level goes.
        const engine::Handle<GameObject> levelObject(level->gameObject());
        auto finished = [&] { return !levelObject.Get() || level->IsFinished(); };
        const Camera* camera = main->MainCamera();
        ASSERT_NE(camera, nullptr);

        std::mt19937 random(1000u + static_cast<unsigned>(run));
        std::uniform_real_distribution<float> groundX(-6.0f, 6.0f), groundZ(-2.0f, 12.0f), unit(0.0f, 1.0f);
        const float w = static_cast<float>(Screen::width());
        const float h = static_cast<float>(Screen::height());
        // Clear of the buttons at the top: a press there would restart the level.
        auto onField = [&](Vector2 p) {
            return Vector2(std::clamp(p.x, 0.02f * w, 0.98f * w), std::clamp(p.y, 0.05f * h, 0.85f * h));
        };
        std::string lost;
        auto run = [&](int frames) {
            for (; frames > 0 && lost.empty() && !finished(); --frames) {
                driver.Run(1);
                lost = watch.Check();
            }
        };
        for (int stroke = 0; stroke < STROKES && lost.empty() && !finished(); ++stroke) {
            const Vector3 s = camera->WorldToScreenPoint(Vector3(groundX(random), 0.0f, groundZ(random)));
            const float angle = unit(random) * 2.0f * Mathf::PI;
            const float length = (0.1f + 0.4f * unit(random)) * h;
            const Vector2 from = onField(Vector2(s.x, s.y));
            const Vector2 to = onField(from + Vector2(std::cos(angle), std::sin(angle)) * length);
            const int steps = 4 + static_cast<int>(unit(random) * 10);
            EventSystem::current()->FeedPointer(0, from, PointerAction::Down);
            run(2);
            for (int i = 1; i <= steps; ++i) {
                EventSystem::current()->FeedPointer(0, from + (to - from) * (static_cast<float>(i) / steps),
                                                    PointerAction::Move);
                run(1);
            }
            EventSystem::current()->FeedPointer(0, to, PointerAction::Up);
            // The stroke plays out: the rig swings and flies off.
            run(150);
        }
        EXPECT_EQ(lost, "") << "the level can no longer be completed";
        EXPECT_EQ(log.Errors(), 0) << (log.Errors() ? log.messages.back().text : "");
    }
}

INSTANTIATE_TEST_SUITE_P(EveryCatalogue, MonkeyStrokes, ::testing::ValuesIn(CataloguesOnDisk()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

} // namespace
