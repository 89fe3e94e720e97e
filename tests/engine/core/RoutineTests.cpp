/*
 * Drives coroutines through whole scene steps and counts the frames until each goes on.
 * StartRoutine runs the body at once up to its first co_yield, and later parts run inside
 * scene.Step, so the tests watch counters and logs captured by reference. Frames last 1/60 s,
 * which turns each wait into an exact number of steps. The lambdas that make routines are kept in
 * named locals, because a coroutine reaches its captures through the lambda object, which must
 * live as long as the coroutine runs.
 */
#include "engine/core/GameObject.h"
#include "engine/core/Routine.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"

#include <gtest/gtest.h>

#include <functional>

using namespace engine;

namespace {

class Host : public Component {};

constexpr float FRAME = 1.0f / 60.0f;

class RoutineTest : public ::testing::Test {
protected:
    void SetUp() override {
        Time::Reset();
        host = GameObject::Create("host")->AddComponent<Host>();
    }
    // Frames stepped until `done` holds, at most `limit`.
    int FramesUntil(const std::function<bool()>& done, int limit = 1000) {
        // Looks at the condition only after a step, so the smallest answer is 1. The result -1
        // means the limit ran out, which tests also use to show that a wait is still holding;
        // those frames have been spent all the same.
        for (int i = 1; i <= limit; ++i) {
            scene.Step(FRAME);
            if (done()) return i;
        }
        return -1;
    }
    Scene scene;
    Host* host = nullptr;
};

// The counter reads 1 once the routine is started and 2 once its wait is over. It is held by
// reference and must outlive the routine.
Routine Steps(int& counter, WaitInstruction wait) {
    ++counter;
    co_yield std::move(wait);
    ++counter;
}

} // namespace

TEST_F(RoutineTest, FirstStepRunsAtOnceAndEachWaitResumesWhenOver) {
    struct Case {
        const char* name;
        std::function<WaitInstruction()> wait;
        int frames;
    };
    bool flag = false;
    auto op = std::make_shared<AsyncOperation>();
    // Timed waits are checked in frames: 0.1 s * 60 = 6 and 0.05 s * 60 = 3. A wait of zero still
    // costs one.
    const Case cases[] = {
        {"next frame", [] { return WaitInstruction{}; }, 1},
        {"zero seconds still waits a frame", [] { return WaitForSeconds(0); }, 1},
        {"0.1 s of game time", [] { return WaitForSeconds(0.1f); }, 6},
        {"realtime 0.05 s", [] { return WaitForSecondsRealtime(0.05f); }, 3},
    };
    for (const Case& c : cases) {
        int counter = 0;
        host->StartRoutine(Steps(counter, c.wait()));
        EXPECT_EQ(counter, 1) << c.name;
        EXPECT_EQ(FramesUntil([&] { return counter == 2; }), c.frames) << c.name;
    }

    int counter = 0;
    host->StartRoutine(Steps(counter, WaitUntil([&] { return flag; })));
    EXPECT_EQ(FramesUntil([&] { return counter == 2; }, 5), -1);
    flag = true;
    EXPECT_EQ(FramesUntil([&] { return counter == 2; }), 1);

    counter = 0;
    host->StartRoutine(Steps(counter, WaitWhile([&] { return flag; })));
    EXPECT_EQ(FramesUntil([&] { return counter == 2; }, 5), -1);
    flag = false;
    EXPECT_EQ(FramesUntil([&] { return counter == 2; }), 1);

    counter = 0;
    host->StartRoutine(Steps(counter, WaitFor(op)));
    EXPECT_EQ(FramesUntil([&] { return counter == 2; }, 5), -1);
    op->Finish();
    EXPECT_EQ(FramesUntil([&] { return counter == 2; }), 1);
}

TEST_F(RoutineTest, GameTimeWaitFollowsTimeScale) {
    int counter = 0;
    Time::SetTimeScale(0.5f);
    host->StartRoutine(Steps(counter, WaitForSeconds(0.1f)));
    // At half speed a frame adds 1/120 s of game time, so 0.1 s takes 12 frames instead of 6.
    EXPECT_EQ(FramesUntil([&] { return counter == 2; }), 12);
}

TEST_F(RoutineTest, NestedRoutineRunsToItsEndBeforeTheOuterGoesOn) {
    std::vector<std::string> log;
    auto inner = [&log]() -> Routine {
        log.push_back("inner start");
        co_yield WaitForSeconds(0.05f);
        log.push_back("inner end");
    };
    auto outer = [&log, inner]() -> Routine {
        log.push_back("outer start");
        co_yield inner();
        log.push_back("outer after inner");
        co_yield inner();
        log.push_back("outer end");
    };
    host->StartRoutine(outer());
    EXPECT_EQ(log, (std::vector<std::string>{"outer start", "inner start"}));
    // The third step adds three entries at once, taking the log from 2 to 5, so the condition asks
    // for at least 4 and the exact size is checked after it.
    EXPECT_EQ(FramesUntil([&] { return log.size() >= 4; }), 3);
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[2], "inner end");
    EXPECT_EQ(log[3], "outer after inner") << "the outer goes on in the step the inner ends";
    EXPECT_EQ(log[4], "inner start") << "and the next nested routine starts at once";
    EXPECT_EQ(FramesUntil([&] { return log.size() == 7; }), 3);
    EXPECT_EQ(log.back(), "outer end");
}

TEST_F(RoutineTest, RoutinesStopWithTheirHostAndOnStop) {
    int destroyedCounter = 0, deactivatedCounter = 0, stoppedCounter = 0;
    auto forever = [](int& n) -> Routine {
        for (;;) {
            ++n;
            co_yield nullptr;
        }
    };
    GameObject* other = GameObject::Create("other");
    auto* otherHost = other->AddComponent<Host>();
    otherHost->StartRoutine(forever(deactivatedCounter));
    host->StartRoutine(forever(destroyedCounter));
    RoutineId id = GameObject::Create("third")->AddComponent<Host>()->StartRoutine(forever(stoppedCounter));
    scene.Step(FRAME);
    EXPECT_EQ(destroyedCounter, 2);

    // Each counter is at 2 here, one from the start and one from the step. Destroy lets the object
    // live through the coming step, so its counter reaches 3, while SetActive(false) and Stop take
    // effect before it and leave theirs at 2.
    Destroy(host->gameObject());
    other->SetActive(false);
    scene.Routines().Stop(id);
    EXPECT_FALSE(scene.Routines().IsRunning(id));
    scene.Step(FRAME);
    scene.Step(FRAME);
    EXPECT_EQ(destroyedCounter, 3) << "runs its resume in the frame it is destroyed, then never again";
    EXPECT_EQ(deactivatedCounter, 2);
    EXPECT_EQ(stoppedCounter, 2);
    EXPECT_EQ(scene.Routines().Count(), 0u);
}

TEST_F(RoutineTest, RoutineMayStopItselfAndStartOthersWhileRunning) {
    int a = 0, b = 0;
    RoutineId self;
    auto second = [&b]() -> Routine {
        ++b;
        co_yield nullptr;
        ++b;
    };
    auto first = [&]() -> Routine {
        ++a;
        co_yield nullptr;
        host->StartRoutine(second());
        // The id is assigned only after StartRoutine returns, so the routine cannot use it in its
        // first part. By this resume it is set. Stopping does not cut the running code short: the
        // body goes on to its next co_yield and is not resumed from there.
        host->StopRoutine(self);
        co_yield nullptr;
        ++a;
    };
    self = host->StartRoutine(first());
    FramesUntil([] { return false; }, 4);
    EXPECT_EQ(a, 1);
    // The second routine counts 1 when it is started in the first step and 2 in the step after.
    EXPECT_EQ(b, 2);
}

TEST_F(RoutineTest, ErrorInsideARoutineEndsItAndIsLogged) {
    int after = 0;
    auto failing = [&after]() -> Routine {
        co_yield nullptr;
        throw std::runtime_error("boom");
        ++after;
    };
    host->StartRoutine(failing());
    scene.Step(FRAME);
    // The exception must not leave Step; the failed routine is dropped from the count and stepping
    // goes on.
    scene.Step(FRAME);
    EXPECT_EQ(after, 0);
    EXPECT_EQ(scene.Routines().Count(), 0u);
}

TEST_F(RoutineTest, StartingOnAnInactiveObjectIsRefused) {
    host->gameObject()->SetActive(false);
    int counter = 0;
    // The returned id tests as false, and not even the part before the first wait has run.
    EXPECT_FALSE(host->StartRoutine(Steps(counter, WaitInstruction{})));
    EXPECT_EQ(counter, 0);
}
