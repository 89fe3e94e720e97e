#include "framework/AwaitableEnumerator.h"

#include <utility>

namespace Corvane {

void AwaitableEnumerator::OnCompleted(std::function<void()> continuation) {
    if (state->completed) {
        if (continuation) continuation();
        return;
    }
    state->continuation = std::move(continuation);
}

void AwaitableEnumerator::GetResult() const {
    if (state->canceled) throw engine::OperationCanceledException();
}

void AwaitableEnumerator::Complete() {
    state->completed = true;
    RunContinuation();
}

void AwaitableEnumerator::Cancel() {
    state->completed = true;
    state->canceled = true;
    RunContinuation();
}

void AwaitableEnumerator::RunContinuation() {
    // Taken out first: the continuation runs once, and may drop the last copy of this wait.
    std::function<void()> continuation = std::exchange(state->continuation, nullptr);
    auto keepAlive = state;
    if (continuation) continuation();
}

} // namespace Corvane
