/*
 * Tests three helpers that need no scene: a tween, an event bus keyed by type and a pool of
 * limited size. The tween keeps no clock of its own; the caller passes absolute times, and the
 * first one after construction or a restart becomes its start. The bus is a single shared
 * instance, so its fixture empties it after each test. The pool fixture supplies the create
 * function and logs the hooks, which lets tests check their order.
 */
#include "framework/EventEmitter.h"
#include "framework/InstantTween.h"
#include "framework/PoPool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Corvane;

namespace {

// The start is fixed at 10.0, so 10.1 gives 0.1 / 0.3 = 1/3 and a value of 1. A step after the end
// changes nothing, and no hook fires again.
TEST(InstantTweenTest, SteppedAtTenToTenPointThree_ReportsThirdsAndCompletesOnce) {
    InstantTweenFloat tween(0.0f, 3.0f, 0.3f);
    int updates = 0;
    int completions = 0;
    tween.OnUpdate().Add([&] { ++updates; });
    tween.OnCompleted().Add([&] { ++completions; });
    const float times[] = {10.0f, 10.1f, 10.2f, 10.3f};
    const float progress[] = {0.0f, 1.0f / 3.0f, 2.0f / 3.0f, 1.0f};
    for (int i = 0; i < 4; ++i) {
        tween.Update(times[i]);
        EXPECT_NEAR(tween.Progress(), progress[i], 1e-4f) << times[i];
        EXPECT_NEAR(tween.Value(), 3.0f * progress[i], 1e-3f) << times[i];
        EXPECT_EQ(completions, i == 3 ? 1 : 0) << times[i];
    }
    EXPECT_TRUE(tween.IsDone());
    tween.Update(10.4f);
    EXPECT_EQ(updates, 4);
    EXPECT_EQ(completions, 1);
    EXPECT_FLOAT_EQ(tween.Value(), 3.0f);
}

TEST(InstantTweenTest, ZeroDuration_CompletesOnFirstStep) {
    InstantTweenFloat tween(1.0f, 2.0f, 0.0f);
    int completions = 0;
    tween.OnCompleted().Add([&] { ++completions; });
    tween.Update(5.0f);
    EXPECT_TRUE(tween.IsDone());
    EXPECT_EQ(completions, 1);
    EXPECT_FLOAT_EQ(tween.Value(), 2.0f);
    // Elapsed time over duration would be 0 / 0 here, so the tween has to treat zero length as
    // done.
    EXPECT_FALSE(std::isnan(tween.Progress()));
}

TEST(InstantTweenTest, CurveMayOvershoot) {
    const engine::AnimationCurve overshoot = engine::AnimationCurve::Linear(0, 0, 1, 2);
    InstantTweenFloat tween(0.0f, 10.0f, 1.0f, &overshoot);
    tween.Update(1.0f);
    tween.Update(2.0f);
    // At progress 1 the curve gives 2, so the value is 0 + 10 * 2 = 20; the result is not held to
    // the end value.
    EXPECT_FLOAT_EQ(tween.Value(), 20.0f);
}

TEST(InstantTweenTest, Restart_RunsAgainFromItsNewStart_KeepsCurveAndListeners) {
    const engine::AnimationCurve overshoot = engine::AnimationCurve::Linear(0, 0, 1, 2);
    InstantTweenFloat tween(0.0f, 1.0f, 1.0f, &overshoot);
    int completions = 0;
    tween.OnCompleted().Add([&] { ++completions; });
    tween.Update(1.0f);
    tween.Update(2.0f);
    ASSERT_EQ(completions, 1);
    tween.Restart(0.0f, 3.0f, 0.5f);
    EXPECT_FALSE(tween.IsDone());
    EXPECT_FLOAT_EQ(tween.Progress(), 0.0f);
    tween.Update(7.0f);
    EXPECT_FLOAT_EQ(tween.ElapsedTime(), 0.0f) << "its first step after the restart is its new start";
    // 0.25 of 0.5 s is progress 0.5, where the curve gives 1, so the value is already the end
    // value 3. At 7.5 it reaches 6.
    tween.Update(7.25f);
    EXPECT_NEAR(tween.Value(), 3.0f, 1e-5f) << "half way on the overshooting curve";
    EXPECT_EQ(completions, 1);
    tween.Update(7.5f);
    EXPECT_EQ(completions, 2);
    EXPECT_FLOAT_EQ(tween.Value(), 6.0f);
}

struct Hit {
    int strength;
};
struct Other {};

class EventEmitterTest : public ::testing::Test {
protected:
    // The listeners capture locals of their test by reference; one left on the shared bus would
    // write to dead variables at the next emit.
    void TearDown() override { EventEmitter::Singleton().Clear(); }
    EventEmitter& bus = EventEmitter::Singleton();
};

TEST_F(EventEmitterTest, Emit_CallsListenersOfThatTypeInSubscriptionOrder) {
    std::vector<int> seen;
    bus.On<Hit>([&](const Hit& h) { seen.push_back(h.strength); });
    bus.On<Hit>([&](const Hit& h) { seen.push_back(h.strength * 10); });
    bus.On<Other>([&](const Other&) { seen.push_back(-1); });
    bus.Emit(Hit{2});
    EXPECT_EQ(seen, (std::vector<int>{2, 20}));
}

TEST_F(EventEmitterTest, AfterOffOrClear_EmitDoesNothing) {
    int calls = 0;
    // The id removes this listener alone, so the next emit adds 100 and not 101. Off without an id
    // drops the whole type.
    auto id = bus.On<Hit>([&](const Hit&) { ++calls; });
    bus.On<Hit>([&](const Hit&) { calls += 100; });
    bus.Off<Hit>(id);
    bus.Emit(Hit{1});
    EXPECT_EQ(calls, 100);
    bus.Off<Hit>();
    bus.Emit(Hit{1});
    bus.Emit(Other{});
    EXPECT_EQ(calls, 100);
    bus.On<Other>([&](const Other&) { ++calls; });
    bus.Clear();
    bus.Emit(Other{});
    EXPECT_EQ(calls, 100);
}

TEST_F(EventEmitterTest, ListenerRemovingAllListenersOfItsType_IsSafe) {
    int calls = 0;
    bus.On<Hit>([&](const Hit&) {
        ++calls;
        bus.Off<Hit>();
    });
    bus.On<Hit>([&](const Hit&) { ++calls; });
    bus.Emit(Hit{1});
    bus.Emit(Hit{1});
    // Whether the second listener still hears the emit during which it was removed is left open,
    // hence 1 or 2. The second emit must reach nobody.
    EXPECT_GE(calls, 1);
    EXPECT_LE(calls, 2);
    EXPECT_EQ(bus.ListenerCount<Hit>(), 0u);
}

struct Item {
    int id;
};

class PoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        pool.CreateFunction = [this] {
            // The id is the number of items made before, so ids run from 0 in creation order.
            items.push_back(std::make_unique<Item>(Item{static_cast<int>(items.size())}));
            return items.back().get();
        };
        pool.OnInit().Add([this](Item*) { log.push_back("init"); });
        pool.OnGet().Add([this](Item*) { log.push_back("get"); });
        pool.OnRelease().Add([this](Item*) { log.push_back("release"); });
        pool.OnDestroy().Add([this](Item* i) { log.push_back("destroy " + std::to_string(i->id)); });
    }
    // Owns the items, while the pool deals in raw pointers. Items and log are declared before the
    // pool and so outlive it, along with any hook it might fire while being destroyed.
    std::vector<std::unique_ptr<Item>> items;
    std::vector<std::string> log;
    PoPool<Item*> pool{4};
};

TEST_F(PoolTest, CapacityFour_FifthGetIsNone_AndReleasedItemIsReused) {
    Item* out[4];
    for (auto& o : out) {
        o = pool.Get();
        ASSERT_NE(o, nullptr);
    }
    EXPECT_EQ(pool.Get(), nullptr);
    EXPECT_EQ(pool.Count(), 4);
    pool.Release(out[1]);
    EXPECT_EQ(pool.Get(), out[1]);
    EXPECT_EQ(pool.Count(), 4);
    EXPECT_EQ(items.size(), 4u);
}

// Prewarmed items come out as if made on demand: the idle ones first, then the new in the order made.
TEST_F(PoolTest, Prewarm_MakesTheRestIdle_GetHandsThemOutInOrderMadeAndCreatesNoMore) {
    Item* a = pool.Get();
    pool.Release(a);
    // One item exists already, so three are made to reach the capacity of 4; a second call finds
    // the pool full and makes none.
    pool.Prewarm();
    EXPECT_EQ(items.size(), 4u);
    EXPECT_EQ(pool.Count(), 4);
    EXPECT_EQ(std::count(log.begin(), log.end(), "init"), 4);
    EXPECT_EQ(std::count(log.begin(), log.end(), "get"), 1) << "made idle, not handed out";
    EXPECT_EQ(pool.Get(), a);
    for (int id = 1; id < 4; ++id) {
        Item* next = pool.Get();
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(next->id, id);
    }
    EXPECT_EQ(pool.Get(), nullptr);
    pool.Prewarm();
    EXPECT_EQ(items.size(), 4u);
}

TEST_F(PoolTest, DoubleRelease_FiresReleaseHooksOnce) {
    Item* a = pool.Get();
    pool.Release(a);
    pool.Release(a);
    EXPECT_EQ(std::count(log.begin(), log.end(), "release"), 1);
    EXPECT_EQ(pool.Get(), a);
    // Had the second release stocked the item again, two callers would now hold the same one.
    Item* second = pool.Get();
    EXPECT_NE(second, a) << "the stock held the item once, not twice";
    EXPECT_EQ(pool.Count(), 2);
}

TEST_F(PoolTest, Dispose_DestroysLoanThenStockTopFirst_AndHandsOutNothing) {
    Item* a = pool.Get();
    Item* b = pool.Get();
    Item* c = pool.Get();
    pool.Release(a);
    pool.Release(c);
    log.clear();
    pool.Dispose();
    // Item 1 is still on loan and goes first. The stock took 0 and then 2, so from the top it
    // gives 2 before 0.
    EXPECT_EQ(log, (std::vector<std::string>{"destroy 1", "destroy 2", "destroy 0"}));
    EXPECT_TRUE(pool.IsDisposed());
    EXPECT_EQ(pool.Get(), nullptr);
    // An item that comes back after disposal is not taken in, so the count stays 0.
    pool.Release(b);
    EXPECT_EQ(pool.Capacity(), 0);
    EXPECT_EQ(pool.Count(), 0);
}

} // namespace
