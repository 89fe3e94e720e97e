// Long seeded random play of each catalogue, headless: no crash, no NaN or runaway body, no error
// in the log, no level left that can no longer be completed (the level bot finishes the one the
// play ends on), and resident memory flat after the warm-up. Too long for the test command: scripts/soak.sh
// runs it (CHAINSLASH_SOAK_MINUTES of game time per catalogue, 10 by default) in the sanitizer and the
// optimised builds. Drags anywhere on the screen alone finish no level whose targets need a hard
// stroke, so a share of them is aimed near a remaining target, and a level that stands too long
// is played to its end by the level bot before random play goes on.
#include "../e2e/GameSession.h"
#include "../e2e/PlayChecks.h"
#include "Bot.h"
#include "Catalogue.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Camera.h"
#include "engine/render/Screen.h"
#include "engine/ui/EventSystem.h"
#include "framework/AbstractLevel.h"
#include "framework/LevelContracts.h"
#include "framework/MainSystem.h"
#include "services/DebugMenu.h"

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

// Share of the drags aimed near a remaining completion target; the others go anywhere.
constexpr float AIMED_SHARE = 0.4f;
// Game seconds without a completed level before the level bot takes over the standing level.
constexpr int STANDING_SECONDS = 45;
// Frames between the body and memory checks.
constexpr int CHECK_EVERY = 30;

struct Drag {
    Vector2 from;
    Vector2 to;
};

// A drag of random kind and length through a random point near `target` on the screen: vertical
// (a down or an up slash) or level (a sweep either way), kept below the buttons at the top.
Drag AimedDrag(const GameObject& target, std::mt19937& random) {
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const float w = static_cast<float>(Screen::width());
    const float h = static_cast<float>(Screen::height());
    Corvane::MainSystem* main = Corvane::MainSystem::Singleton();
    const Camera* camera = main && main->MainCamera() ? main->MainCamera() : Camera::Main();
    Vector3 screen = camera ? camera->WorldToScreenPoint(target.transform()->Position()) : Vector3(0, 0, 0);
    if (screen.z <= 0) screen = Vector3(w / 2, h / 2, 1);
    const Vector2 aim(screen.x + (unit(random) - 0.5f) * 0.1f * w,
                      screen.y + (unit(random) - 0.5f) * 0.1f * h);
    Drag drag;
    const int kind = static_cast<int>(unit(random) * 4);
    if (kind < 2) {
        const float length = (0.2f + 0.4f * unit(random)) * h;
        drag = {aim + Vector2(0, 0.4f * length), aim - Vector2(0, 0.6f * length)};
    } else {
        const float half = (0.15f + 0.3f * unit(random)) * w;
        const float y = aim.y + (unit(random) - 0.7f) * 0.15f * h;
        drag = {Vector2(aim.x - half, y), Vector2(aim.x + half, y)};
    }
    if (kind % 2 == 1) std::swap(drag.from, drag.to);
    auto clamp = [&](Vector2 p) {
        return Vector2(std::clamp(p.x, 0.02f * w, 0.98f * w), std::clamp(p.y, 0.04f * h, 0.85f * h));
    };
    return {clamp(drag.from), clamp(drag.to)};
}

class Soak : public ::testing::TestWithParam<std::string> {};

TEST_P(Soak, DISABLED_SeededRandomPlay_NoCrashNaNRunawayErrorLostLevelOrMemoryGrowth) {
    const int minutes = SoakMinutes();
    const int64_t totalFrames = static_cast<int64_t>(minutes) * 60 * 60;
    // Caches, pools and the allocator settle in the first fifth: each level's first visit raises the
    // allocator's high-water mark, and an hour's play meets the last of them after ten minutes or so.
    const int64_t warmUpFrames = totalFrames / 5;
    Random::InitState(11);
    ErrorCount errors;
    long residentAfterWarmUp = 0, residentAtEnd = 0, residentPeak = 0;
    std::string residentEveryFiveMinutes;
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
        int64_t until = totalFrames;
        int64_t menuOpenedAt = -1;
        auto step = [&] {
            driver.Run(1);
            if (lost.empty()) lost = watch.Check();
            if (driver.FramesRun() == warmUpFrames) residentAfterWarmUp = ResidentKiB();
            if (driver.FramesRun() % (5 * 60 * 60) == 0)
                residentEveryFiveMinutes += " " + std::to_string(ResidentKiB());
            if (driver.FramesRun() % CHECK_EVERY == 0) {
                if (bad.empty()) bad = playchecks::BadBody(*session.scene, true);
                residentPeak = std::max(residentPeak, ResidentKiB());
                // Random taps now and then enter the hidden tap code, and the developers' menu takes
                // its fonts and buffers once, as it first opens: the growth counts from there.
                if (menuOpenedAt < 0 && session.scene->FindObjectOfType<Pelkin::HyperCasual::DebugMenu>()) {
                    menuOpenedAt = driver.FramesRun();
                    if (menuOpenedAt > warmUpFrames) residentAfterWarmUp = ResidentKiB();
                }
            }
        };
        auto running = [&] { return driver.FramesRun() < until && bad.empty() && lost.empty(); };
        // The level bot plays the running level from the state it is in, and when it cannot finish
        // it there, after RETRY as a player would press it: the bot counts only the conditions that
        // complete while it plays and aims at a figure's root, so a limp body knocked aside earlier
        // is out of its sight. 0: completed as left, 1: after RETRY, -1: not completed.
        auto playOut = [&] {
            for (int attempt = 0; attempt < 2 && running(); ++attempt) {
                if (attempt == 1) Corvane::MainSystem::Singleton()->CallGameRestart();
                LevelBot::Options options;
                options.levels = 1;
                options.seed = static_cast<uint32_t>(random());
                LevelBot bot(options);
                driver.beforeFrame = [&](int64_t f) {
                    session.report->frame = f;
                    bot.OnFrameStart(f);
                };
                while (!bot.Done() && running()) step();
                driver.beforeFrame = [&](int64_t f) { session.report->frame = f; };
                if (bot.Done() && !bot.Failed()) return attempt;
            }
            return -1;
        };
        size_t completionsSeen = 0;
        int64_t progressFrame = 0;
        int handedOver = 0, finishedAsLeft = 0, finishedAfterRetry = 0;
        while (running()) {
            if (session.report->completions.size() != completionsSeen) {
                completionsSeen = session.report->completions.size();
                progressFrame = driver.FramesRun();
            }
            if (driver.FramesRun() - progressFrame > STANDING_SECONDS * 60) {
                ++handedOver;
                const int outcome = playOut();
                finishedAsLeft += outcome == 0;
                finishedAfterRetry += outcome == 1;
                progressFrame = driver.FramesRun();
                continue;
            }
            // A press, a few moves, a release: near a remaining target, or anywhere on the screen,
            // the buttons included.
            const std::vector<GameObject*> remaining = watch.Remaining();
            const bool aimed = !remaining.empty() && unit(random) < AIMED_SHARE;
            Drag drag;
            if (aimed) {
                drag = AimedDrag(*remaining[static_cast<size_t>(random() % remaining.size())], random);
            } else {
                const float w = static_cast<float>(Screen::width());
                const float h = static_cast<float>(Screen::height());
                drag.from = Vector2(unit(random) * w, unit(random) * h);
                drag.to = Vector2(unit(random) * w, unit(random) * h);
            }
            const int moves = 1 + static_cast<int>(unit(random) * 15);
            EventSystem::current()->FeedPointer(0, drag.from, PointerAction::Down);
            step();
            for (int i = 1; i <= moves; ++i) {
                EventSystem::current()->FeedPointer(
                    0, drag.from + (drag.to - drag.from) * (static_cast<float>(i) / moves),
                    PointerAction::Move);
                step();
            }
            EventSystem::current()->FeedPointer(0, drag.to, PointerAction::Up);
            // An aimed stroke is let play out before the next press.
            for (int wait = (aimed ? 60 : 1) + static_cast<int>(unit(random) * 60); wait > 0; --wait) step();
        }
        EXPECT_GE(driver.FramesRun(), totalFrames);
        EXPECT_GE(session.report->completions.size(), 1u) << "the play did reach the end of a level";
        residentAtEnd = ResidentKiB();
        // Whatever state the play left the level in, it can still be completed.
        const size_t completedBefore = session.report->completions.size();
        // The play may have ended on the stroke that completed the level (the next one is loading).
        const auto* left =
            dynamic_cast<Corvane::AbstractLevel*>(Corvane::MainSystem::Singleton()->CurrentLevel());
        const bool leftCompleted = left && left->IsFinished() && !left->IsFailed();
        until = driver.FramesRun() + 3 * 60 * 60;
        const int lastLevel = playOut();
        std::string standing;
        if (Corvane::MainSystem* main = Corvane::MainSystem::Singleton()) {
            standing = "level " + std::to_string(main->CurrentLevelIndex());
            if (main->CurrentLevel() && main->CurrentLevel()->sceneObject())
                standing += " (" + main->CurrentLevel()->sceneObject()->Name() + ")";
            for (const GameObject* target : watch.Remaining())
                standing += ", " + target->Name() + " standing";
        }
        EXPECT_TRUE(leftCompleted || session.report->completions.size() > completedBefore)
            << standing << ": the level the play left was not completed by aimed strokes, nor after RETRY";
        EXPECT_EQ(bad, "") << "a body left the level or is not finite";
        EXPECT_EQ(lost, "") << "the level can no longer be completed";
        std::printf(
            "soak %s: %d min of game time, %lld frames, %d levels started, %zu completed; the bot "
            "took %d standing levels, finished %d as left and %d after RETRY; the last level %s; "
            "developers' menu opened at frame %lld; resident %ld KiB after warm-up, %ld KiB at the end "
            "(%+.2f %%), peak %ld KiB; every five minutes:%s\n",
            GetParam().c_str(), minutes, static_cast<long long>(driver.FramesRun()), session.report->starts,
            completedBefore, handedOver, finishedAsLeft, finishedAfterRetry,
            lastLevel == 0   ? "finished as left"
            : lastLevel == 1 ? "finished after RETRY"
                             : "not finished",
            static_cast<long long>(menuOpenedAt), residentAfterWarmUp, residentAtEnd,
            100.0 * (static_cast<double>(residentAtEnd) / std::max(1L, residentAfterWarmUp) - 1.0),
            residentPeak, residentEveryFiveMinutes.c_str());
    }
    EXPECT_EQ(errors.Count(), 0) << errors.First();
    ASSERT_GT(residentAfterWarmUp, 0);
    EXPECT_LT(static_cast<double>(residentAtEnd), residentAfterWarmUp * 1.05)
        << "resident KiB after warm-up: " << residentAfterWarmUp << ", at the end: " << residentAtEnd;
}

INSTANTIATE_TEST_SUITE_P(EveryCatalogue, Soak, ::testing::ValuesIn(CataloguesOnDisk()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

} // namespace
