// A level's targets falling one by one mid-level (each logs the count) allocate nothing once the
// first has fallen, and a level's start tops up the free lists Bullet, routines and tweens use.
// Every operator new of this test binary is counted (AwaitAllocationTests.cpp replaces it).
#include "Fakes.h"

#include "bench/AllocationCount.h"
#include "engine/core/GameObject.h"
#include "engine/core/RecyclingPool.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"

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

} // namespace
