// Factory of awaitable waits: wraps a frame-stepped routine in an AwaitableEnumerator that
// completes when the routine ends, or as cancelled at its next step once the token has fired.
#pragma once

#include "engine/core/Routine.h"
#include "engine/core/Task.h"
#include "framework/AwaitableEnumerator.h"

namespace engine {
class PlayableDirector;
}

namespace Corvane {

class Promise {
public:
    // Needs a live CoroutioneManager; throws std::logic_error otherwise.
    static AwaitableEnumerator GetAwaiter(engine::Routine routine, engine::CancellationToken token);
    // Game time, so it stretches during slow motion; even 0 ms completes on a later frame.
    static AwaitableEnumerator Delay(int milliseconds,
                                     engine::CancellationToken token = engine::CancellationToken::None());
    static AwaitableEnumerator UnloadUnusedAssetsAsync(engine::CancellationToken token);
    // Starts the player now; completes once it is no longer playing.
    static AwaitableEnumerator PlayAsync(engine::PlayableDirector* director, engine::CancellationToken token);
    // Waits for a wait made elsewhere, cancelled at its next step once the token has fired; the
    // other wait may complete later without resuming anyone.
    static AwaitableEnumerator WhenCompleted(AwaitableEnumerator other, engine::CancellationToken token);
};

} // namespace Corvane
