// Objects destroyed mid-level (a block hitting the ground, a spent effect) leave the scene without
// allocating once one as large has gone, and a component's destruction token, which its waits
// take, comes from the recycling pool. Every operator new of this test binary is counted
// (LogAllocationTests.cpp replaces it).
#include "bench/AllocationCount.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Task.h"
#include "engine/core/Time.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

class Spent : public Component {};

// A root with two children, the second with a child of its own.
GameObject* SpentEffect() {
    GameObject* root = GameObject::Create("effect");
    root->AddComponent<Spent>();
    GameObject::Create("sparks", root->transform())->AddComponent<Spent>();
    GameObject* smoke = GameObject::Create("smoke", root->transform());
    GameObject::Create("puff", smoke->transform())->AddComponent<Spent>();
    return root;
}

} // namespace

TEST(SceneAllocation, TreesDestroyedMidLevel_LeaveWithoutAllocating) {
    if (!bench::COUNTING) GTEST_SKIP() << "the address sanitizer keeps its own operator new";
    Time::Reset();
    Scene scene;
    GameObject* effects[4];
    for (GameObject*& effect : effects) effect = SpentEffect();
    scene.Step(1.0f / 60.0f);
    Destroy(effects[0]);
    scene.Step(1.0f / 60.0f);
    const uint64_t before = bench::Allocations();
    Destroy(effects[1]);
    scene.Step(1.0f / 60.0f);
    DestroyImmediate(effects[2]);
    Destroy(effects[3]->transform()->GetChild(1)->gameObject());
    scene.Step(1.0f / 60.0f);
    EXPECT_EQ(bench::Allocations() - before, 0u);
    EXPECT_EQ(scene.RootObjects().size(), 1u);
    EXPECT_EQ(effects[3]->transform()->ChildCount(), 1u);
}

TEST(SceneAllocation, DestructionTokenTakenMidLevel_OnceAnotherWasUsed_AllocatesNothing) {
    if (!bench::COUNTING) GTEST_SKIP() << "the address sanitizer keeps its own operator new";
    Time::Reset();
    Scene scene;
    Component* earlier = GameObject::Create("earlier")->AddComponent<Spent>();
    earlier->DestroyCancellationToken();
    Destroy(earlier->gameObject());
    scene.Step(1.0f / 60.0f);
    Component* waiter = GameObject::Create("waiter")->AddComponent<Spent>();
    const uint64_t before = bench::Allocations();
    const CancellationToken token = waiter->DestroyCancellationToken();
    EXPECT_EQ(bench::Allocations() - before, 0u);
    EXPECT_TRUE(token.CanBeCanceled());
    Destroy(waiter->gameObject());
    scene.Step(1.0f / 60.0f);
    EXPECT_TRUE(token.IsCancellationRequested());
}
