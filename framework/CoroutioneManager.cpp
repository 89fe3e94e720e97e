/*
 * Registers the component as the shared instance and starts routines on it, wrapping each with its
 * completion callback. The lookup creates nothing, so a manager must already be awake.
 */
#include "framework/CoroutioneManager.h"

#include "framework/Singleton.h"

namespace Corvane {
namespace {

engine::Routine RunThenCall(engine::Routine routine, std::function<void()> callback) {
    // The nested routine ends before the callback runs; both live in this coroutine's frame, so
    // they outlast the caller.
    co_yield std::move(routine);
    if (callback) callback();
}

} // namespace

CoroutioneManager* CoroutioneManager::Singleton() {
    return Corvane::Singleton<CoroutioneManager>::Get();
}

engine::RoutineId CoroutioneManager::RunCoroutine(engine::Routine routine, std::function<void()> callback) {
    return StartRoutine(RunThenCall(std::move(routine), std::move(callback)));
}

void CoroutioneManager::Awake() {
    Corvane::Singleton<CoroutioneManager>::Set(this);
}

void CoroutioneManager::Start() {
    // Also on the first frame, in case another manager registered since this one woke.
    Corvane::Singleton<CoroutioneManager>::Set(this);
}

void CoroutioneManager::OnDestroy() {
    Corvane::Singleton<CoroutioneManager>::Clear(this);
}

} // namespace Corvane
