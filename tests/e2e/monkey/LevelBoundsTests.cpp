// The level's bounds remove the bodies that left the field and keep the rest.
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/physics/Rigidbody.h"
#include "props/LevelBounds.h"

#include <gtest/gtest.h>

#include <vector>

using namespace engine;

namespace {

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
    for (size_t i = 0; i < bodies.size(); ++i)
        EXPECT_EQ(bodies[i].Get() != nullptr, cases[i].kept) << cases[i].name;
}

} // namespace
