/*
 * Steps a scene frame by frame to check when awaited delays resume, how a destroyed component
 * cancels them and how AwaitableEnumerator stores and runs its continuation. The fixture resets
 * time and adds the CoroutioneManager that Promise needs, and AwaitDelay exposes its progress
 * through a stage number. The remaining tests need no scene: they check that Randomize draws
 * repeatably and apart from the global generator, and how Utils treats its edge cases.
 */
#include "engine/core/GameObject.h"
#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "framework/CoroutioneManager.h"
#include "framework/Promise.h"
#include "framework/Randomize.h"
#include "framework/Utils.h"

#include <gtest/gtest.h>

using namespace Corvane;

namespace {

constexpr float FRAME = 1.0f / 60.0f;

// Adds nothing of its own; it supplies a cancellation token tied to a component that a test can
// destroy.
class Waiter : public engine::Component {};

class AwaitTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Time::Reset();
        // Without a manager Promise::Delay throws, as a test below shows, so it must exist before
        // a test awaits anything.
        host = engine::GameObject::Create("Host")->AddComponent<CoroutioneManager>();
    }
    engine::Scene scene;
    CoroutioneManager* host = nullptr;
};

// Runs up to the await during the call itself, so stage is already 1 when the caller gets the
// task. The token is copied into the coroutine, but stage is a reference, so the caller's variable
// must live until the task ends.
engine::Task AwaitDelay(int milliseconds, engine::CancellationToken token, int& stage) {
    stage = 1;
    co_await Promise::Delay(milliseconds, token);
    stage = 2;
}

TEST_F(AwaitTest, Delay_ZeroAndOneMillisecond_CompleteOneFrameLaterNotSynchronously) {
    for (int milliseconds : {0, 1}) {
        int stage = 0;
        engine::Task task = AwaitDelay(milliseconds, engine::CancellationToken::None(), stage);
        EXPECT_EQ(stage, 1) << milliseconds;
        scene.Step(FRAME);
        EXPECT_EQ(stage, 2) << milliseconds;
        EXPECT_TRUE(task.IsCompleted());
    }
}

TEST_F(AwaitTest, Delay_FollowsGameTime) {
    int stage = 0;
    engine::Time::SetTimeScale(0.5f);
    engine::Task task = AwaitDelay(100, engine::CancellationToken::None(), stage);
    for (int i = 0; i < 9; ++i) scene.Step(FRAME);
    EXPECT_EQ(stage, 1) << "0.15 s of real time is only 0.075 s of game time";
    // Thirteen frames in all: 13/60 s at half speed is about 0.108 s of game time, just past the
    // 0.1 s delay.
    for (int i = 0; i < 4; ++i) scene.Step(FRAME);
    EXPECT_EQ(stage, 2);
}

TEST_F(AwaitTest, DestroyingAwaitingComponent_CancelsAtWrapperNextStep_AndSkipsTheRest) {
    auto* waiter = engine::GameObject::Create("Waiter")->AddComponent<Waiter>();
    int stage = 0;
    engine::Task task = AwaitDelay(500, waiter->DestroyCancellationToken(), stage);
    scene.Step(FRAME);
    engine::Destroy(waiter->gameObject());
    scene.Step(FRAME);
    EXPECT_EQ(stage, 1);
    EXPECT_FALSE(task.IsCompleted()) << "cancellation is seen only when the wrapper steps again";
    // With the two steps above this makes 32 frames, about 0.533 s, so the 500 ms wait has run
    // out. Stage staying at 1 shows that the code after the await was skipped.
    for (int i = 0; i < 30; ++i) scene.Step(FRAME);
    EXPECT_EQ(stage, 1);
    EXPECT_TRUE(task.IsCompleted());
    EXPECT_TRUE(task.IsCanceled());
}

TEST_F(AwaitTest, AwaitableEnumerator_CompletionAndCancellation) {
    AwaitableEnumerator done;
    done.Complete();
    int runs = 0;
    done.OnCompleted([&] { ++runs; });
    EXPECT_EQ(runs, 1) << "an already completed wait runs the continuation inside OnCompleted";
    EXPECT_NO_THROW(done.GetResult());

    AwaitableEnumerator cancelled;
    cancelled.OnCompleted([&] { runs += 10; });
    // Replaces the continuation stored before it. With the 1 from the first wait the sum is 101;
    // had both run it would be 111.
    cancelled.OnCompleted([&] { runs += 100; });
    cancelled.Cancel();
    EXPECT_EQ(runs, 101) << "only the last stored continuation runs";
    EXPECT_TRUE(cancelled.IsCompleted());
    EXPECT_THROW(cancelled.GetResult(), engine::OperationCanceledException);
}

TEST_F(AwaitTest, GetAwaiter_RoutineEndingAtFirstStep_IsCompleteOnReturn) {
    auto immediate = []() -> engine::Routine { co_return; };
    AwaitableEnumerator awaitable = Promise::GetAwaiter(immediate(), engine::CancellationToken::None());
    EXPECT_TRUE(awaitable.IsCompleted());
}

TEST_F(AwaitTest, Promise_WithoutManager_IsAConfigurationError) {
    // Leaves host dangling, which is harmless only because nothing uses it afterwards and the
    // fixture has no TearDown.
    engine::DestroyImmediate(host->gameObject());
    EXPECT_THROW(Promise::Delay(1), std::logic_error);
}

TEST(RandomizeTest, SameSeed_SameSequence_WhateverIsDrawnInBetween) {
    engine::Random::InitState(99);
    Randomize a(7);
    Randomize b(7);
    // Taken after both generators are built, so only the draws that follow can change the state.
    const engine::Random::State global = engine::Random::GetState();
    std::vector<float> first;
    for (int i = 0; i < 5; ++i) {
        first.push_back(a.Next());
        engine::Random::Value();
        a.Next(0, 100);
    }
    EXPECT_NE(engine::Random::GetState(), global) << "the global draws in between did advance it";
    const engine::Random::State afterOwnDraws = engine::Random::GetState();
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(b.Next(), first[static_cast<size_t>(i)]);
        // Keeps b in step with a, which also drew an integer after each float; without it the
        // second comparison would fail.
        b.Next(0, 100);
    }
    EXPECT_EQ(engine::Random::GetState(), afterOwnDraws) << "own draws leave the global sequence alone";
}

TEST(RandomizeTest, Ranges) {
    Randomize r(3);
    for (int i = 0; i < 200; ++i) {
        // The upper bound is excluded for integers, while the float form below may reach it.
        const int n = r.Next(2, 5);
        EXPECT_GE(n, 2);
        EXPECT_LT(n, 5);
        const float f = r.Next(-1.0f, 1.0f);
        EXPECT_GE(f, -1.0f);
        EXPECT_LE(f, 1.0f);
    }
}

TEST(UtilsTest, LogTextAndRemap) {
    EXPECT_EQ(Utils::LogText("Tag", "msg"), "[<color=cyan>Tag</color>] msg");
    EXPECT_FLOAT_EQ(Utils::Remap(5.0f, 0.0f, 10.0f, 0.0f, 100.0f), 50.0f);
    EXPECT_EQ(Utils::Remap(5, 0, 10, 0, 100), 50);
    // An empty source range gives the start of the target range instead of dividing by zero.
    EXPECT_EQ(Utils::Remap(5, 3, 3, 7, 100), 7);
    // The product is formed before the division: -5 * 3 / 10 is -15 / 10, which gives -1. Dividing
    // first would give 0.
    EXPECT_EQ(Utils::Remap(-5, 0, 10, 0, 3), -1) << "integer division truncates toward zero";
    EXPECT_FLOAT_EQ(Utils::Remap(20.0f, 0.0f, 10.0f, 0.0f, 1.0f), 2.0f) << "unclamped";
    EXPECT_TRUE(Utils::InRange(1, 1, 2));
    EXPECT_FALSE(Utils::InRange(2.5f, 1, 2));
}

} // namespace
