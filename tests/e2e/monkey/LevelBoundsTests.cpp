// The level's bounds remove the bodies that left the field and keep the rest; a completion target
// that leaves counts as defeated, once, so the level can still be finished.
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/physics/Rigidbody.h"
#include "props/CrushObject.h"
#include "props/LevelBounds.h"
#include "props/Rock.h"

#include <gtest/gtest.h>

#include <vector>

using namespace engine;

namespace {

// Three tests drive a bare scene by hand. Each builds a level object carrying LevelBounds, hangs
// bodies below it, moves them through their transforms and steps the scene. Gravity is off, so a
// body does not fall away from where it was put. Survival is read through handles, because a
// removed object would leave a raw pointer dangling.
TEST(LevelBounds, RemovesBodiesBelowTheFloorLimitOrFarAside_KeepsTheOthers) {
    Time::Reset();
    Scene scene("Bounds");
    GameObject* level = GameObject::Create("Level");
    level->AddComponent<LevelBounds>();
    struct Case {
        const char* name;
        Vector3 position;
        bool kept;
    };
    // The floor limit is bracketed rather than hit exactly: y -19.5 must stay and y -21 must go,
    // so a limit moved out of that range fails here.
    const Case cases[] = {
        {"inside", {3, 1, 5}, true},
        {"justAboveFloorLimit", {0, -19.5f, 0}, true},
        {"belowFloorLimit", {0, -21, 0}, false},
        {"farLeft", {-101, 1, 0}, false},
        {"farBack", {0, 1, 101}, false},
        {"farFront", {0, 1, -101}, false},
    };
    std::vector<Handle<GameObject>> bodies;
    for (const Case& c : cases) {
        GameObject* go = GameObject::Create(c.name, level->transform());
        go->transform()->SetPosition(c.position);
        go->AddComponent<Rigidbody>()->useGravity = false;
        bodies.emplace_back(go);
    }
    scene.Step(1 / 60.0f);
    scene.Step(1 / 60.0f);
    // Bodies were appended in table order, so index i names the same case in both lists.
    for (size_t i = 0; i < bodies.size(); ++i)
        EXPECT_EQ(bodies[i].Get() != nullptr, cases[i].kept) << cases[i].name;
}

TEST(LevelBounds, TargetLeavingUncrushedCompletesOnce_CrushedOrInsideTargetsDoNot) {
    Time::Reset();
    Scene scene("Bounds");
    GameObject* level = GameObject::Create("Level");
    level->AddComponent<LevelBounds>();
    struct Case {
        const char* name;
        Vector3 position;
        bool crushedBefore;
        // Completions counted from the moment the body is in place.
        int completions;
        bool kept;
    };
    const Case cases[] = {
        {"fellOffUncrushed", {0, -25, 0}, false, 1, false},
        {"fellOffCrushed", {0, -25, 0}, true, 0, false},
        {"flewAsideUncrushed", {120, 3, 0}, false, 1, false},
        {"insideUncrushed", {2, 1, 4}, false, 0, true},
    };
    std::vector<Handle<GameObject>> bodies;
    std::vector<int> completions(std::size(cases), 0);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        GameObject* go = GameObject::Create(c.name, level->transform());
        go->AddComponent<Rigidbody>()->useGravity = false;
        auto* target = go->AddComponent<CrushObject>();
        target->damageHP = 10;
        target->calcDamage = true;
        // One frame in place before any attack or move. It also steps the bodies of earlier cases,
        // already moved out, so the first case spends more frames out of bounds than the last.
        scene.Step(1 / 60.0f);
        // 20 damage against 10 HP breaks the target at once, well before it leaves the field.
        if (c.crushedBefore) target->ReceiveAttack(nullptr, 20, {}, nullptr, std::nullopt);
        ASSERT_EQ(target->HasBroken(), c.crushedBefore) << c.name;
        // Added after the attack, so the crushed target's own completion is not counted and its
        // expected total is 0; added before the move, so none caused by leaving is missed. The
        // index is captured by value because the listener outlives this loop pass.
        target->OnComplete().AddListener([&completions, i] { ++completions[i]; });
        go->transform()->SetPosition(c.position);
        bodies.emplace_back(go);
    }
    // A frame of several fixed steps finds a leaving body more than once before it is removed.
    scene.Step(0.1f);
    scene.Step(1 / 60.0f);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(completions[i], cases[i].completions);
        EXPECT_EQ(bodies[i].Get() != nullptr, cases[i].kept);
    }
}

TEST(LevelBounds, RockKnockedOffBeforeItsJointGaveWayCountsAsBroken) {
    Time::Reset();
    Scene scene("Bounds");
    GameObject* level = GameObject::Create("Level");
    level->AddComponent<LevelBounds>();
    GameObject* holder = GameObject::Create("Rock", level->transform());
    GameObject* stone = GameObject::Create("Stone", holder->transform());
    stone->AddComponent<Rigidbody>()->useGravity = false;
    auto* rock = stone->AddComponent<Rock>();
    int completions = 0;
    rock->OnComplete().AddListener([&] { ++completions; });
    const Handle<GameObject> stoneHandle(stone), holderHandle(holder);
    // A frame in place first: the rock must not complete merely by existing, so the later count of
    // 1 comes from the move.
    scene.Step(1 / 60.0f);
    EXPECT_EQ(completions, 0);
    // Only the child is moved; its parent stays inside the bounds and must survive.
    stone->transform()->SetPosition(Vector3(0, -30, 0));
    // Several fixed steps: the rock is found out of bounds more than once before it goes.
    scene.Step(0.1f);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(stoneHandle.Get(), nullptr);
    EXPECT_NE(holderHandle.Get(), nullptr) << "only the body that left goes";
}

} // namespace
