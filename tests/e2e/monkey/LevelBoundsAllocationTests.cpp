// The level's bounds run every fixed step of every level: once their scratch list has grown, a
// check with every body inside allocates nothing. Counting replaces the global operator new for
// this test binary (not under the address sanitizer, which keeps its own).
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/physics/Rigidbody.h"
#include "props/LevelBounds.h"

#include <gtest/gtest.h>

#include "bench/CountingNew.h"

using namespace engine;

namespace {

TEST(LevelBounds, CheckWithEveryBodyInside_AllocatesNothingOnceWarm) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "allocations are counted only without the address sanitizer";
#else
    Time::Reset();
    Scene scene("Bounds");
    GameObject* level = GameObject::Create("Level");
    auto* bounds = level->AddComponent<LevelBounds>();
    for (int i = 0; i < 40; ++i) {
        GameObject* parent = GameObject::Create("Prop", level->transform());
        parent->transform()->SetPosition({static_cast<float>(i % 8), 1, static_cast<float>(i / 8)});
        parent->AddComponent<Rigidbody>()->useGravity = false;
        // Nested bodies, as a ragdoll's bones are.
        GameObject* child = GameObject::Create("Part", parent->transform());
        child->AddComponent<Rigidbody>()->useGravity = false;
    }
    scene.Step(1 / 60.0f);
    bounds->FixedUpdate();
    const uint64_t before = bench::Allocations();
    for (int i = 0; i < 10; ++i) bounds->FixedUpdate();
    EXPECT_EQ(bench::Allocations() - before, 0u);
#endif
}

} // namespace
