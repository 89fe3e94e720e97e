// The bot's aim and choice of stroke, played in a real level with one target left in it: the bot
// aims at what shows of a target, gives up on one it cannot reach, leaves out strokes that pass a
// target by and draws again one that breaks chunks off a voxel figure.
#include "../GameSession.h"
#include "Bot.h"

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Renderer.h"
#include "framework/MainSystem.h"
#include "slash/LocalLevel.h"
#include "slash/SlashData.h"
#include "slash/SlashSystem.h"
#include "voxel/VoxelGenerator.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <functional>
#include <memory>
#include <string>

using namespace engine;

namespace {

// A level of crates, and one of voxel figures; all but one target are put away.
constexpr const char* LEVEL = "Levels/V14_1/Level02";
constexpr const char* CRATE = "Props/CrateLeft";
constexpr const char* VOXEL_LEVEL = "Levels/V14_1/Level08";
constexpr const char* VOXEL_CRATE = "Props/Crate";

void PlaceCrate(Transform* crate, const Vector3& place) {
    crate->GetComponent<Rigidbody>()->SetPosition(place);
    crate->SetPosition(place);
}

// A target no stroke can touch: it stays where it is put, and the chain passes through it.
void MakeUntouchable(Transform* target) {
    for (Collider* collider : target->gameObject()->GetComponentsInChildren<Collider>())
        collider->SetEnabled(false);
    for (Rigidbody* body : target->gameObject()->GetComponentsInChildren<Rigidbody>())
        body->SetIsKinematic(true);
}

bool IsSweep(const SlashData& d) {
    return d.IsLeftSweep || d.IsRightSweep;
}

// The level with the target alone at `place`, played by the bot; `onSlash` hears each slash.
struct LoneCrate {
    explicit LoneCrate(const Vector3& place, const char* levelPath = LEVEL, const char* targetPath = CRATE)
        : session(V14_1IndexOf(levelPath)) {
        if (!session.Ready() || session.RunUntil([&] { return session.report->starts == 1; }, 120) < 0)
            return;
        level = Corvane::MainSystem::Singleton()->CurrentLevel()->sceneObject();
        crate = level->transform()->Find(targetPath);
        if (!crate) return;
        for (Transform* other : crate->Parent()->Children())
            if (other != crate) other->gameObject()->SetActive(false);
        PlaceCrate(crate, place);
        session.driver->Run(10);
        level->GetComponent<LocalLevel>()->GetSlashSystem()->OnSlash().AddListener(
            [this](const SlashData& d) {
                slashes.push_back(d);
                if (onSlash) onSlash();
            });
        LevelBot::Options options;
        options.levels = 1;
        bot = std::make_unique<LevelBot>(options);
        bot->trace = [this](const std::string& line) { trace += line + "\n"; };
        session.driver->beforeFrame = [this](int64_t f) {
            session.report->frame = f;
            bot->OnFrameStart(f);
        };
    }
    bool Ready() const { return crate && bot; }

    GameSession session;
    GameObject* level = nullptr;
    Transform* crate = nullptr;
    std::unique_ptr<LevelBot> bot;
    std::vector<SlashData> slashes;
    std::function<void()> onSlash;
    std::string trace;
};

// A crate whose body shows off to the side of where its root stands is a target to the side: the
// bot sweeps at it first, where it would slash down at a crate in the middle. Near the root or
// wholly away from it (knocked off, its root left behind), it is aimed at where it shows.
TEST(BotAim, AimsAtWhatShowsOfATarget_NotAtTheRootItLeftBehind) {
    for (const float offset : {2.5f, 4.5f}) {
        SCOPED_TRACE(offset);
        LoneCrate game(Vector3(0.0f, 0.7f, 3.0f));
        ASSERT_TRUE(game.Ready());
        Transform* visual = game.crate->Find("Visual");
        ASSERT_NE(visual, nullptr);
        visual->SetLocalPosition(Vector3(offset, 0.0f, 0.0f));
        ASSERT_NE(game.session.RunUntil([&] { return !game.slashes.empty(); }, 200), -1) << game.trace;
        EXPECT_TRUE(IsSweep(game.slashes.front())) << game.trace;
        // Aimed at the body, about `offset` to the right (the crate stands turned a little).
        const std::string aimed = "at CrateLeft (" + std::to_string(static_cast<int>(offset)) + ".";
        EXPECT_NE(game.trace.find(aimed), std::string::npos) << game.trace;
    }
}

// Each stroke at a deep crate drives it another 1.1 deeper (the test moves it so): the bot presses
// RETRY once it has drifted beyond reach for a few strokes, counting the strokes that drove it
// deeper while it still lay within reach.
TEST(BotAim, GivesUpSoonerOnATargetDriftingAway) {
    LoneCrate game(Vector3(0.0f, 0.7f, 6.2f));
    ASSERT_TRUE(game.Ready());
    float depth = 6.2f;
    game.onSlash = [&] {
        depth += 1.1f;
        PlaceCrate(game.crate, Vector3(0.0f, 0.7f, depth));
    };
    ASSERT_NE(game.session.RunUntil([&] { return game.trace.find("retry") != std::string::npos; }, 3000), -1)
        << game.trace;
    // Four strokes: at 6.2 it lay deep, and drifted on to 7.3, 8.4 and 9.5 (out of reach); the
    // fifth aim at 10.6 gives up. Counting only beyond reach takes six.
    EXPECT_EQ(game.slashes.size(), 4u) << game.trace;
}

// A target that nothing of the chain touches: after a down slash (the first stroke at a target in
// the middle) and a sweep have both left it where it was, the bot tries an up slash rather than
// the same kinds again. The up slash starts above the advertisement banner, which shows by then.
TEST(BotPlay, LeavesOutAKindOfStrokeThatPassedATargetBy) {
    LoneCrate game(Vector3(0.0f, 0.7f, 3.0f));
    ASSERT_TRUE(game.Ready());
    MakeUntouchable(game.crate);
    ASSERT_NE(game.session.RunUntil([&] { return game.slashes.size() >= 3; }, 1000), -1) << game.trace;
    EXPECT_TRUE(game.slashes[0].IsDownSlash) << game.trace;
    EXPECT_TRUE(IsSweep(game.slashes[1])) << game.trace;
    EXPECT_TRUE(game.slashes[2].IsUpSlash) << game.trace;
}

// A voxel crate off to the side takes a sweep first. The chain passes through it, so next comes
// another kind of stroke; but when the first sweep broke a chunk off (the test breaks it), the bot
// draws that sweep again.
TEST(BotPlay, DrawsAgainAStrokeThatBrokeChunksOff) {
    for (const bool broke : {false, true}) {
        SCOPED_TRACE(broke);
        LoneCrate game(Vector3(2.5f, 0.0f, 3.0f), VOXEL_LEVEL, VOXEL_CRATE);
        ASSERT_TRUE(game.Ready());
        MakeUntouchable(game.crate);
        auto* voxels = game.crate->gameObject()->GetComponentInChildren<VoxelGenerator>();
        ASSERT_NE(voxels, nullptr);
        game.onSlash = [&] {
            if (broke && game.slashes.size() == 1) voxels->Damage(1);
        };
        ASSERT_NE(game.session.RunUntil([&] { return game.slashes.size() >= 2; }, 1000), -1) << game.trace;
        ASSERT_TRUE(IsSweep(game.slashes[0])) << game.trace;
        if (broke) {
            EXPECT_TRUE(IsSweep(game.slashes[1])) << game.trace;
            EXPECT_EQ(game.slashes[1].IsLeftSweep, game.slashes[0].IsLeftSweep) << game.trace;
        } else {
            EXPECT_FALSE(IsSweep(game.slashes[1])) << game.trace;
        }
    }
}

// Targets no stroke will finish: one held deep in the level (the chain's slow end only nudges it
// there) and one of which nothing shows any more. The bot presses RETRY instead of slashing on.
TEST(BotPlay, PressesRetryForATargetItCannotFinish) {
    struct Case {
        const char* name;
        Vector3 place;
        bool hidden;
        size_t slashesBeforeRetry;
    };
    for (const Case& c : {Case{"held deep", Vector3(0.0f, 0.7f, 7.0f), false, 10},
                          Case{"nothing shows", Vector3(0.0f, 0.7f, 3.0f), true, 3}}) {
        SCOPED_TRACE(c.name);
        LoneCrate game(c.place);
        ASSERT_TRUE(game.Ready());
        MakeUntouchable(game.crate);
        if (c.hidden)
            for (Renderer* renderer : game.crate->gameObject()->GetComponentsInChildren<Renderer>())
                renderer->SetEnabled(false);
        ASSERT_NE(game.session.RunUntil([&] { return game.trace.find("retry") != std::string::npos; }, 3000),
                  -1)
            << game.trace;
        EXPECT_EQ(game.slashes.size(), c.slashesBeforeRetry) << game.trace;
    }
}

} // namespace
