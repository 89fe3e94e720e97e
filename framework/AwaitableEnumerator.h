// The completion object of an awaited wait: completes normally or as cancelled, stores one
// continuation, and is itself the awaiter a task co_awaits. Copies share the same wait.
#pragma once

#include "engine/core/RecyclingPool.h"
#include "engine/core/Task.h"

#include <coroutine>
#include <functional>
#include <memory>

namespace Corvane {

class AwaitableEnumerator {
public:
    // Every awaited wait makes one: the states come from the engine's recycling pool.
    AwaitableEnumerator() : state(std::allocate_shared<State>(engine::RecyclingAllocator<State>())) {}

    AwaitableEnumerator& GetAwaiter() { return *this; }
    bool IsCompleted() const { return state->completed; }
    bool IsCanceled() const { return state->canceled; }

    // Runs at once when already completed; otherwise replaces the stored continuation.
    void OnCompleted(std::function<void()> continuation);
    // Raises the cancellation error when the wait was cancelled.
    void GetResult() const;
    void Complete();
    void Cancel();

    bool await_ready() const { return IsCompleted(); }
    void await_suspend(std::coroutine_handle<> awaiting) {
        OnCompleted([awaiting] { awaiting.resume(); });
    }
    void await_resume() const { GetResult(); }

private:
    struct State {
        std::function<void()> continuation;
        bool completed = false;
        bool canceled = false;
    };
    void RunContinuation();

    std::shared_ptr<State> state;
};

} // namespace Corvane
