// The bot's aim, played in a real level with one crate left in it: the bot aims at what shows of a
// target, and gives up on one that drifts away from the rig sooner than on one that merely lies deep.
#include "../GameSession.h"
#include "Bot.h"

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/Rigidbody.h"
#include "framework/MainSystem.h"
#include "slash/LocalLevel.h"
#include "slash/SlashData.h"
#include "slash/SlashSystem.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <functional>
#include <memory>
#include <string>

using namespace engine;

namespace {

// A level of crates; all but one are put away.
constexpr const char* LEVEL = "Levels/V14_1/Level02";
constexpr const char* CRATE = "Props/CrateLeft";

void PlaceCrate(Transform* crate, const Vector3& place) {
    crate->GetComponent<Rigidbody>()->SetPosition(place);
    crate->SetPosition(place);
}

// The level with the crate alone at `place`, played by the bot; `onSlash` hears each slash.
struct LoneCrate {
    explicit LoneCrate(const Vector3& place) {
        if (!session.Ready() || session.RunUntil([&] { return session.report->starts == 1; }, 120) < 0)
            return;
        level = Corvane::MainSystem::Singleton()->CurrentLevel()->sceneObject();
        crate = level->transform()->Find(CRATE);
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

    GameSession session{V14_1IndexOf(LEVEL)};
    GameObject* level = nullptr;
    Transform* crate = nullptr;
    std::unique_ptr<LevelBot> bot;
    std::vector<SlashData> slashes;
    std::function<void()> onSlash;
    std::string trace;
};

// A crate whose body shows off to the side of where its root stands is a target to the side: the
// bot sweeps at it first, where it would slash down at a crate in the middle.
TEST(BotAim, AimsAtWhatShowsOfATarget_NotAtTheRootItLeftBehind) {
    LoneCrate game(Vector3(0.0f, 0.7f, 3.0f));
    ASSERT_TRUE(game.Ready());
    Transform* visual = game.crate->Find("Visual");
    ASSERT_NE(visual, nullptr);
    visual->SetLocalPosition(Vector3(2.5f, 0.0f, 0.0f));
    ASSERT_NE(game.session.RunUntil([&] { return !game.slashes.empty(); }, 200), -1) << game.trace;
    EXPECT_TRUE(game.slashes.front().IsLeftSweep || game.slashes.front().IsRightSweep) << game.trace;
    // Aimed at the body, about 2.5 to the right (the crate stands turned a little).
    EXPECT_NE(game.trace.find("at CrateLeft (2."), std::string::npos) << game.trace;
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

} // namespace
