/*
 * Runs coroutine tasks against hand-opened gates and checks between openings how far each body has
 * got. The bodies append numbers to a vector, so its contents are the trace of the steps reached.
 * Opening a gate resumes the waiting coroutine inside that very call, so these tests need no frame
 * loop. The last test does step a scene, because it follows a cancellation token tied to a
 * component's life.
 */
#include "engine/core/GameObject.h"
#include "engine/core/LogCapture.h"
#include "engine/core/Scene.h"
#include "engine/core/Task.h"
#include "engine/core/Time.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

// A hand-completed awaitable, the shape the framework's completion objects take.
struct Gate {
    bool done = false;
    bool canceled = false;
    std::coroutine_handle<> waiter;
    bool await_ready() const { return done; }
    void await_suspend(std::coroutine_handle<> h) { waiter = h; }
    void await_resume() const {
        if (canceled) throw OperationCanceledException();
    }
    void Open(bool cancel = false) {
        // Both flags are set before the resume, because await_resume reads canceled while the
        // resumed body is already running inside this call.
        done = true;
        canceled = cancel;
        // The handle is cleared before it is resumed, so a second Open finds no waiter and cannot
        // resume a coroutine that has moved on or finished.
        if (auto h = std::exchange(waiter, {})) h.resume();
    }
};

Task Sequence(Gate& first, Gate& second, std::vector<int>& steps) {
    steps.push_back(1);
    co_await first;
    steps.push_back(2);
    co_await second;
    steps.push_back(3);
}

Task Outer(Gate& gate, std::vector<int>& steps) {
    // One gate serves both awaits: once open it stays done, so a plain Open would run steps 2, 3
    // and 4 in one go without suspending again.
    co_await Sequence(gate, gate, steps);
    steps.push_back(4);
}

} // namespace

TEST(Task, RunsToFirstSuspensionAndResumesInsideTheCompletion) {
    Gate a, b;
    std::vector<int> steps;
    Task t = Sequence(a, b, steps);
    EXPECT_EQ(steps, (std::vector<int>{1}));
    a.Open();
    EXPECT_EQ(steps, (std::vector<int>{1, 2}));
    b.Open();
    EXPECT_EQ(steps, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(t.IsCompleted());
    EXPECT_FALSE(t.IsCanceled());
}

TEST(Task, CancellationAtTheAwaitingPointSkipsTheRestAndPropagates) {
    Gate a, b;
    std::vector<int> steps;
    Task t = Sequence(a, b, steps);
    a.Open(true);
    // The exception leaves the body at the first co_await, so step 2 is not reached and b need not
    // be opened.
    EXPECT_EQ(steps, (std::vector<int>{1}));
    EXPECT_TRUE(t.IsCanceled());

    Gate g;
    std::vector<int> outerSteps;
    Task outer = Outer(g, outerSteps);
    g.Open(true);
    EXPECT_EQ(outerSteps, (std::vector<int>{1})) << "the awaiting task ends with the same error";
    EXPECT_TRUE(outer.IsCanceled());
}

TEST(Task, DroppedTaskKeepsRunningAndFreesItself) {
    Gate a, b;
    std::vector<int> steps;
    // The count is static and shared by every task, so the test compares against its value on
    // entry instead of expecting zero.
    size_t before = Task::SuspendedCount();
    { Task dropped = Sequence(a, b, steps); }
    EXPECT_EQ(Task::SuspendedCount(), before + 1);
    a.Open();
    b.Open();
    EXPECT_EQ(steps, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(Task::SuspendedCount(), before);
}

TEST(Task, UnobservedErrorIsLoggedButCancellationIsQuiet) {
    LogCapture log;
    // The gate comes in as a parameter, not a capture: a coroutine lambda's captures live in the
    // lambda object, not in the coroutine. The gate must outlive the dropped task, hence g1 and g2
    // sit outside the inner blocks.
    auto failing = [](Gate& g) -> Task {
        co_await g;
        throw std::runtime_error("broken wiring");
    };
    Gate g1, g2;
    { Task t = failing(g1); }
    g1.Open();
    EXPECT_TRUE(log.Has(LogType::Exception, "broken wiring"));
    { Task t = failing(g2); }
    // Cancellation throws at the co_await, before the runtime_error line, so the exception count
    // stays at the 1 left by g1.
    g2.Open(true);
    EXPECT_EQ(log.Count(LogType::Exception), 1);
}

TEST(Task, DestroyTokenFiresWhenTheComponentIsDestroyed) {
    Time::Reset();
    Scene scene;
    class Holder : public Component {};
    auto* holder = GameObject::Create("h")->AddComponent<Holder>();
    CancellationToken token = holder->DestroyCancellationToken();
    int callbacks = 0;
    token.Register([&] { ++callbacks; });
    EXPECT_FALSE(token.IsCancellationRequested());
    Destroy(holder->gameObject());
    // The token is held by value here, so it can still be asked after the step, when the holder
    // must no longer be touched.
    scene.Step(0.02f);
    EXPECT_TRUE(token.IsCancellationRequested());
    EXPECT_EQ(callbacks, 1);
}
