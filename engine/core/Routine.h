// Frame-stepped routines: a C++20 coroutine that advances one step at a time and may hand the
// frame loop a wait instruction at each step (co_yield). Hosted by a component; see Scheduler.
//
//   engine::Routine Blink(Light* light) {
//       light->SetEnabled(false);
//       co_yield engine::WaitForSeconds(0.2f);
//       light->SetEnabled(true);
//   }
#pragma once

#include "engine/core/RecyclingPool.h"

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

namespace engine {

class Routine;

// An engine operation that completes later (asset unloading, loading); routines can wait on it.
class AsyncOperation {
public:
    virtual ~AsyncOperation() = default;
    bool isDone() const { return done_; }
    float progress() const { return done_ ? 1.0f : progress_; }
    void SetProgress(float p) { progress_ = p; }
    void Finish() { done_ = true; }

private:
    bool done_ = false;
    float progress_ = 0;
};

enum class WaitKind { None, NextFrame, GameSeconds, RealSeconds, Until, While, Nested, Operation };

// What a routine waits for before its next step.
struct WaitInstruction {
    WaitKind kind = WaitKind::NextFrame;
    float seconds = 0;
    std::function<bool()> predicate;
    std::shared_ptr<Routine> nested;
    std::shared_ptr<AsyncOperation> operation;
};

struct NextFrame {};
inline WaitInstruction WaitForSeconds(float seconds) {
    return {WaitKind::GameSeconds, seconds, {}, {}, {}};
}
inline WaitInstruction WaitForSecondsRealtime(float seconds) {
    return {WaitKind::RealSeconds, seconds, {}, {}, {}};
}
inline WaitInstruction WaitUntil(std::function<bool()> predicate) {
    return {WaitKind::Until, 0, std::move(predicate), {}, {}};
}
inline WaitInstruction WaitWhile(std::function<bool()> predicate) {
    return {WaitKind::While, 0, std::move(predicate), {}, {}};
}
inline WaitInstruction WaitFor(std::shared_ptr<AsyncOperation> operation) {
    return {WaitKind::Operation, 0, {}, {}, std::move(operation)};
}

class Routine {
public:
    struct promise_type {
        WaitInstruction current;
        std::exception_ptr error;

        // Frames come from the recycling pool: a hit starts several routines.
        static void* operator new(std::size_t size) { return RecyclingPool::Allocate(size); }
        static void operator delete(void* frame, std::size_t size) noexcept {
            RecyclingPool::Release(frame, size);
        }

        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        // Suspended at start: the host runs the first step when it starts the routine.
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        std::suspend_always yield_value(WaitInstruction wait) {
            current = std::move(wait);
            return {};
        }
        std::suspend_always yield_value(NextFrame) {
            current = WaitInstruction{};
            return {};
        }
        std::suspend_always yield_value(std::nullptr_t) {
            current = WaitInstruction{};
            return {};
        }
        std::suspend_always yield_value(Routine&& nested);
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }
    };

    Routine() = default;
    Routine(Routine&& other) noexcept
        : handle_(std::exchange(other.handle_, {})), failed_(std::exchange(other.failed_, false)) {}
    Routine& operator=(Routine&& other) noexcept {
        if (this != &other) {
            Destroy();
            handle_ = std::exchange(other.handle_, {});
            failed_ = std::exchange(other.failed_, false);
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() { Destroy(); }

    // Runs one step. Returns false once the routine has ended (then Current() is meaningless).
    // An error thrown inside the routine is logged and ends it.
    bool MoveNext();
    // The wait instruction handed over by the last step.
    WaitInstruction& Current() { return handle_.promise().current; }
    bool Valid() const { return static_cast<bool>(handle_); }
    bool Done() const { return !handle_ || handle_.done() || failed_; }
    // True when the routine ended by an error rather than by returning.
    bool Failed() const { return failed_; }

private:
    explicit Routine(std::coroutine_handle<promise_type> h) : handle_(h) {}
    void Destroy() {
        if (handle_) handle_.destroy();
        handle_ = {};
    }
    std::coroutine_handle<promise_type> handle_;
    bool failed_ = false;
};

inline WaitInstruction WaitForRoutine(Routine nested) {
    WaitInstruction w;
    w.kind = WaitKind::Nested;
    w.nested = std::allocate_shared<Routine>(RecyclingAllocator<Routine>(), std::move(nested));
    return w;
}

inline std::suspend_always Routine::promise_type::yield_value(Routine&& nested) {
    current = WaitForRoutine(std::move(nested));
    return {};
}

} // namespace engine
