/*
 * Keeps the advertisement's store address, its open handler and two counters in one process-wide
 * state that the static methods share, so callers need no object.
 */
#include "sdk/PlayableRuntime.h"

#include "engine/core/Log.h"

namespace sdk {

namespace {

struct RuntimeState {
    std::string storeUrl = PlayableRuntime::DEFAULT_STORE_URL;
    PlayableRuntime::UrlHandler handler;
    int storeOpens = 0;
    int gameEndedNotices = 0;
};

// Built on the first call, so code running during static initialisation can use it too.
RuntimeState& State() {
    static RuntimeState state;
    return state;
}

} // namespace

void PlayableRuntime::SetStoreUrl(const std::string& url) {
    State().storeUrl = url.empty() ? DEFAULT_STORE_URL : url;
}

const std::string& PlayableRuntime::StoreUrl() {
    return State().storeUrl;
}

void PlayableRuntime::SetUrlHandler(UrlHandler handler) {
    State().handler = std::move(handler);
}

// The count goes up before the handler runs, so a handler that reads StoreOpenCount already sees
// this opening.
void PlayableRuntime::OpenStorePage() {
    RuntimeState& state = State();
    state.storeOpens += 1;
    if (state.handler)
        state.handler(state.storeUrl);
    else
        engine::Log::Info("playable runtime: open " + state.storeUrl);
}

void PlayableRuntime::NotifyGameEnded() {
    State().gameEndedNotices += 1;
    engine::Log::Info("playable runtime: game ended");
}

int PlayableRuntime::StoreOpenCount() {
    return State().storeOpens;
}

int PlayableRuntime::GameEndedCount() {
    return State().gameEndedNotices;
}

void PlayableRuntime::Reset() {
    State() = RuntimeState{};
}

} // namespace sdk
