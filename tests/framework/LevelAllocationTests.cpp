// A level's targets falling one by one mid-level (each logs the count) allocate nothing once the
// first has fallen, a level's start tops up the free lists Bullet, routines and tweens use, and its
// first frame keeps physics records for the bodies it will switch on later.
// Every operator new of this test binary is counted (AwaitAllocationTests.cpp replaces it).
#include "Fakes.h"

#include "bench/AllocationCount.h"
#include "engine/core/GameObject.h"
#include "engine/core/RecyclingPool.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/BulletMemory.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class LevelAllocationTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!bench::COUNTING) GTEST_SKIP() << "the address sanitizer keeps its own operator new";
        engine::Time::Reset();
        level = engine::GameObject::Create("Level")->AddComponent<fakes::FakeLevel>();
        for (int i = 0; i < TARGETS; ++i)
            targets.push_back(engine::GameObject::Create("Target", level->transform())
                                  ->AddComponent<fakes::FakeCondition>());
    }
    static constexpr int TARGETS = 12;
    engine::Scene scene;
    fakes::FakeLevel* level = nullptr;
    std::vector<fakes::FakeCondition*> targets;
};

TEST_F(LevelAllocationTest, TargetsFallingMidLevel_LogTheirCountsWithoutAllocating) {
    level->Init(nullptr);
    targets[0]->onComplete.Invoke();
    const uint64_t before = bench::Allocations();
    for (int i = 1; i < TARGETS; ++i) targets[i]->onComplete.Invoke();
    EXPECT_EQ(bench::Allocations() - before, 0u);
    EXPECT_TRUE(level->IsFinished());
}

// Blocks of a class (here a size nothing else in this binary asks for) live at once before the
// level starts are there again for it, with room to spare, without the heap.
TEST_F(LevelAllocationTest, Init_KeepsTheFreeListsRoomPastTheBusiestMomentSoFar) {
    constexpr size_t SIZE = 3500;
    constexpr int BUSIEST = 20;
    std::vector<void*> blocks;
    blocks.reserve(BUSIEST + 5);
    for (int i = 0; i < BUSIEST; ++i) blocks.push_back(engine::RecyclingPool::Allocate(SIZE));
    for (void* block : blocks) engine::RecyclingPool::Release(block, SIZE);
    blocks.clear();
    level->Init(nullptr);
    const uint64_t before = bench::Allocations();
    for (int i = 0; i < BUSIEST + 5; ++i) blocks.push_back(engine::RecyclingPool::Allocate(SIZE));
    EXPECT_EQ(bench::Allocations() - before, 0u);
    for (void* block : blocks) engine::RecyclingPool::Release(block, SIZE);
}

// A pooled rig below the level, inactive as it loads, switched on mid-level.
TEST_F(LevelAllocationTest, FirstFrame_KeepsPhysicsRecordsForTheBodiesSwitchedOnLater) {
    constexpr int PARTS = 8;
    engine::PhysicsWorld* world = engine::PhysicsWorld::Get(&scene);
    // A tree as large switched on before: the scene's activation and start lists have room.
    auto* earlier = engine::GameObject::Create("Earlier");
    earlier->SetActive(false);
    for (int i = 0; i < PARTS; ++i)
        for (int k = 0; k < 2; ++k)
            engine::GameObject::Create("Part", earlier->transform())->AddComponent<fakes::FakeCondition>();
    earlier->SetActive(true);
    auto* rig = engine::GameObject::Create("Rig", level->transform());
    rig->SetActive(false);
    for (int i = 0; i < PARTS; ++i) {
        auto* part = engine::GameObject::Create("Part", rig->transform());
        part->transform()->SetLocalPosition({float(i), 0, 0});
        part->AddComponent<engine::BoxCollider>();
        part->AddComponent<engine::Rigidbody>()->SetUseGravity(false);
    }
    level->Init(nullptr);
    scene.Step(1.0f / 60.0f);
    const uint64_t before = bench::Allocations();
    const uint64_t bulletBefore = engine::BulletMemory::HeapAllocations();
    rig->SetActive(true);
    scene.Step(1.0f / 60.0f);
    EXPECT_EQ((bench::Allocations() - before) - (engine::BulletMemory::HeapAllocations() - bulletBefore), 0u);
    EXPECT_EQ(world->BodyCount(), PARTS);
}

} // namespace
