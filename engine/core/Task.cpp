/*
 * Manages the lifetime of coroutine tasks and the callbacks of cancellation tokens. Each promise
 * enters a shared list when constructed and leaves it when destroyed, which lets
 * DestroyAllSuspended() find unfinished frames that no Task holds any more. Release() destroys a
 * finished frame and marks an unfinished one as detached; a detached frame without a continuation
 * destroys itself at its final suspend point.
 */
#include "engine/core/Task.h"

#include "engine/core/Log.h"

#include <algorithm>

namespace engine {
namespace {

std::vector<Task::promise_type*>& LiveTasks() {
    static std::vector<Task::promise_type*> live;
    return live;
}

void ReportDetachedError(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const OperationCanceledException&) {
        // Cancellation ends the sequence quietly: its remaining steps are skipped by design.
    } catch (const std::exception& e) {
        Log::Exception(std::string("Unhandled error in a task: ") + e.what());
    } catch (...) {
        Log::Exception("Unhandled unknown error in a task");
    }
}

} // namespace

void CancellationToken::Register(std::function<void()> callback) const {
    if (!state_ || !callback) return;
    if (state_->cancelled) {
        callback();
        return;
    }
    state_->callbacks.push_back(std::move(callback));
}

void CancellationTokenSource::Cancel() {
    if (state_->cancelled) return;
    // Set before the callbacks run, with the list moved out, so a callback that registers another
    // one has it called at once instead of changing the list being walked.
    state_->cancelled = true;
    auto callbacks = std::move(state_->callbacks);
    state_->callbacks.clear();
    for (auto& c : callbacks) c();
}

Task::promise_type::promise_type() {
    LiveTasks().push_back(this);
}

Task::promise_type::~promise_type() {
    auto& live = LiveTasks();
    auto it = std::find(live.begin(), live.end(), this);
    if (it != live.end()) {
        *it = live.back();
        live.pop_back();
    }
}

std::coroutine_handle<>
Task::promise_type::FinalAwaiter::await_suspend(std::coroutine_handle<promise_type> h) noexcept {
    promise_type& p = h.promise();
    // An awaiting coroutine is resumed directly and deals with the error itself. With neither a
    // continuation nor the detached mark, the frame stays suspended here until its Task releases
    // it.
    if (p.continuation) return p.continuation;
    if (p.detached) {
        if (p.error) ReportDetachedError(p.error);
        h.destroy();
    }
    return std::noop_coroutine();
}

bool Task::IsCanceled() const {
    if (!handle_ || !handle_.done() || !handle_.promise().error) return false;
    try {
        std::rethrow_exception(handle_.promise().error);
    } catch (const OperationCanceledException&) {
        return true;
    } catch (...) {
        return false;
    }
}

// Also true for a cancelled task, since cancellation is stored as an error too; IsCanceled() tells
// the two apart.
bool Task::IsFaulted() const {
    return handle_ && handle_.done() && handle_.promise().error;
}

void Task::Release() {
    if (!handle_) return;
    if (handle_.done()) {
        // Nobody awaited it: an error it ended with would otherwise vanish.
        if (handle_.promise().error && !handle_.promise().continuation)
            ReportDetachedError(handle_.promise().error);
        handle_.destroy();
    } else {
        handle_.promise().detached = true;
    }
    handle_ = {};
}

void Task::DestroyAllSuspended() {
    // Destroying one frame can detach the tasks it owned, so scan again after each.
    for (;;) {
        auto& live = LiveTasks();
        auto it = std::find_if(live.begin(), live.end(), [](promise_type* p) {
            return p->detached && !std::coroutine_handle<promise_type>::from_promise(*p).done();
        });
        if (it == live.end()) return;
        std::coroutine_handle<promise_type>::from_promise(**it).destroy();
    }
}

// Counts the frames not yet destroyed, including finished ones that a Task still holds.
size_t Task::SuspendedCount() {
    return LiveTasks().size();
}

} // namespace engine
