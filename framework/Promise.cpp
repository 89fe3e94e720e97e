/*
 * Turns engine routines into awaitables that callers can wait on or cancel. Each factory wraps its
 * wait in a small routine and passes it to GetAwaiter, which has the scene's CoroutioneManager run
 * it inside Wrapper. Wrapper then ends the awaitable as completed or cancelled, so the manager
 * must exist before a wait is started.
 */
#include "framework/Promise.h"

#include "engine/anim/PlayableDirector.h"
#include "engine/data/Resources.h"
#include "framework/CoroutioneManager.h"
#include "framework/Utils.h"

#include <stdexcept>
#include <utility>

namespace Corvane {
namespace {

// Steps the wrapped routine by hand so that cancellation is seen between its steps.
engine::Routine Wrapper(AwaitableEnumerator awaitable, engine::Routine routine,
                        engine::CancellationToken token) {
    // Parameters are taken by value because the coroutine frame outlives the GetAwaiter call that
    // made it.
    for (;;) {
        // Tested before every step, the first included, so a token cancelled beforehand means the
        // routine never runs. A cancel during a yielded wait is seen only on the next resume, and
        // then wins over completion.
        if (token.IsCancellationRequested()) {
            awaitable.Cancel();
            co_return;
        }
        if (!routine.MoveNext()) {
            awaitable.Complete();
            co_return;
        }
        co_yield engine::WaitInstruction(routine.Current());
    }
}

engine::Routine DelayRoutine(int milliseconds) {
    // Dividing as float keeps fractions: 1500 gives 1.5 seconds, where integer division would give
    // 1.
    co_yield engine::WaitForSeconds(static_cast<float>(milliseconds) / 1000.0f);
}

engine::Routine UnloadRoutine() {
    co_yield engine::WaitFor(engine::Resources::UnloadUnusedAssets());
}

engine::Routine WhilePlaying(engine::Handle<engine::PlayableDirector> director) {
    co_yield engine::WaitWhile([director] {
        // Looked up on each poll, so a director that is gone ends the wait.
        const engine::PlayableDirector* d = director.Get();
        return d && d->State() == engine::PlayState::Playing;
    });
}

engine::Routine UntilCompleted(AwaitableEnumerator other) {
    // Built outside the yield: g++ 12 loses a reference held by a capturing temporary in a yield
    // expression, which frees the wait while it is still watched.
    engine::WaitInstruction untilCompleted = engine::WaitUntil([other] { return other.IsCompleted(); });
    co_yield std::move(untilCompleted);
}

} // namespace

AwaitableEnumerator Promise::GetAwaiter(engine::Routine routine, engine::CancellationToken token) {
    AwaitableEnumerator awaitable;
    CoroutioneManager* host = CoroutioneManager::Singleton();
    if (!host) throw std::logic_error(Utils::LogText("Promise", "CoroutioneManager is not in the scene."));
    host->RunCoroutine(Wrapper(awaitable, std::move(routine), std::move(token)));
    return awaitable;
}

AwaitableEnumerator Promise::Delay(int milliseconds, engine::CancellationToken token) {
    return GetAwaiter(DelayRoutine(milliseconds), std::move(token));
}

AwaitableEnumerator Promise::UnloadUnusedAssetsAsync(engine::CancellationToken token) {
    return GetAwaiter(UnloadRoutine(), std::move(token));
}

AwaitableEnumerator Promise::PlayAsync(engine::PlayableDirector* director, engine::CancellationToken token) {
    // Play comes first, since a director not yet playing would end the wait at once.
    if (director) director->Play();
    return GetAwaiter(WhilePlaying(engine::Handle<engine::PlayableDirector>(director)), std::move(token));
}

AwaitableEnumerator Promise::WhenCompleted(AwaitableEnumerator other, engine::CancellationToken token) {
    // Returned as it is, without a new routine or a look at the token.
    if (other.IsCompleted()) return other;
    return GetAwaiter(UntilCompleted(std::move(other)), std::move(token));
}

} // namespace Corvane
