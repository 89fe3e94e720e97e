// Ten minutes of game time of random seeded drags: no crash, no NaN or runaway body, no error in
// the log, and resident memory stays flat between minute 2 and the end. The sanitizer build runs
// two minutes without the memory check (its allocator keeps freed memory in quarantine).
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
#include "engine/render/Screen.h"
#include "engine/ui/EventSystem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>

using namespace engine;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr int MINUTES = 2;
constexpr bool CHECK_MEMORY = false;
#else
constexpr int MINUTES = 10;
constexpr bool CHECK_MEMORY = true;
#endif

long ResidentPages() {
    long size = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &size, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident;
}

// The first body out of bounds or not finite, as text; empty when all are fine.
std::string BadBody(const Scene& scene) {
    for (GameObject* root : scene.RootObjects())
        for (Rigidbody* body : root->GetComponentsInChildren<Rigidbody>(true)) {
            const Vector3 p = body->Position();
            const bool finite = std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
            if (!finite || std::fabs(p.x) >= 200 || std::fabs(p.z) >= 200 || p.y <= -50)
                return body->gameObject()->Name() + " at " + std::to_string(p.x) + " " + std::to_string(p.y) +
                       " " + std::to_string(p.z);
        }
    return {};
}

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
        while (driver.FramesRun() < totalFrames && bad.empty()) {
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
            driver.Run(1 + static_cast<int>(unit(random) * 60));
            bad = BadBody(scene);
            if (residentAtTwo == 0 && driver.FramesRun() >= 2 * 60 * 60) residentAtTwo = ResidentPages();
        }
        EXPECT_EQ(bad, "") << "a body left the level or is not finite";
        EXPECT_GE(Time::unscaledTime(), MINUTES * 60.0 - 1.0);
        EXPECT_GE(report->starts, 2) << "the drags did play (levels were completed or restarted)";
        residentAtEnd = ResidentPages();
    }
    EXPECT_EQ(log.Errors(), 0) << (log.Errors() ? log.messages.back().text : "");
    if (CHECK_MEMORY) {
        ASSERT_GT(residentAtTwo, 0);
        EXPECT_LT(static_cast<double>(residentAtEnd), residentAtTwo * 1.05)
            << "resident pages at minute 2: " << residentAtTwo << ", at the end: " << residentAtEnd;
    }
    Settings::Reset();
    std::filesystem::remove_all(dataDir);
}

} // namespace
