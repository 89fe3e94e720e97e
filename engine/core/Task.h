// Awaitable tasks: C++20 coroutines that `co_await` completion objects, the way the game's
// resumable sequences (level load, end sequence, hit stop) are written. A task starts at once and
// runs until its first suspension; it may be awaited by another task or left to run on its own.
#pragma once

#include "engine/core/RecyclingPool.h"

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace engine {

// The standard operation-cancelled error raised at an awaiting point.
class OperationCanceledException : public std::runtime_error {
public:
    OperationCanceledException() : std::runtime_error("The operation was canceled.") {}
};

// Fires once; components hand out one that fires when they are destroyed.
class CancellationToken {
public:
    CancellationToken() = default;
    bool IsCancellationRequested() const { return state_ && state_->cancelled; }
    bool CanBeCanceled() const { return static_cast<bool>(state_); }
    void ThrowIfCancellationRequested() const {
        if (IsCancellationRequested()) throw OperationCanceledException();
    }
    // Runs `callback` when the token fires (at once when it already has).
    void Register(std::function<void()> callback) const;
    static CancellationToken None() { return {}; }

private:
    friend class CancellationTokenSource;
    struct State {
        bool cancelled = false;
        std::vector<std::function<void()>> callbacks;
    };
    explicit CancellationToken(std::shared_ptr<State> s) : state_(std::move(s)) {}
    std::shared_ptr<State> state_;
};

// The source and its state come from the recycling pool: a component's first wait on its
// destruction token in a running level allocates nothing.
class CancellationTokenSource {
public:
    CancellationTokenSource()
        : state_(std::allocate_shared<CancellationToken::State>(
              RecyclingAllocator<CancellationToken::State>())) {}
    static void* operator new(std::size_t size) { return RecyclingPool::Allocate(size); }
    static void operator delete(void* source, std::size_t size) noexcept {
        RecyclingPool::Release(source, size);
    }
    CancellationToken Token() const { return CancellationToken(state_); }
    void Cancel();
    bool IsCancellationRequested() const { return state_->cancelled; }

private:
    std::shared_ptr<CancellationToken::State> state_;
};

class Task {
public:
    struct promise_type {
        std::coroutine_handle<> continuation;
        std::exception_ptr error;
        bool detached = false;

        // Frames come from the recycling pool: a hit starts a hit-stop task.
        static void* operator new(std::size_t size) { return RecyclingPool::Allocate(size); }
        static void operator delete(void* frame, std::size_t size) noexcept {
            RecyclingPool::Release(frame, size);
        }

        Task get_return_object() { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_never initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept;
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }
        promise_type();
        ~promise_type();
    };

    Task() = default;
    Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            Release();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    // A task dropped before it ends keeps running and frees itself when it ends.
    ~Task() { Release(); }

    bool IsCompleted() const { return !handle_ || handle_.done(); }
    // True when the task ended with the cancellation error.
    bool IsCanceled() const;
    bool IsFaulted() const;

    bool await_ready() const noexcept { return IsCompleted(); }
    void await_suspend(std::coroutine_handle<> awaiting) noexcept {
        handle_.promise().continuation = awaiting;
    }
    void await_resume() {
        if (handle_ && handle_.promise().error) std::rethrow_exception(handle_.promise().error);
    }

    // Destroys every task frame still suspended (waits that never complete); called at shutdown.
    static void DestroyAllSuspended();
    static size_t SuspendedCount();

private:
    explicit Task(std::coroutine_handle<promise_type> h) : handle_(h) {}
    void Release();
    std::coroutine_handle<promise_type> handle_;
};

} // namespace engine
