/*
 * Forwards to the runtime, raising the flag before the notice so that a nested EndGame cannot send
 * it twice.
 */
#include "slash/playable/LunaUtils.h"

#include "sdk/PlayableRuntime.h"

void LunaUtils::EndGame() {
    sdk::PlayableRuntime::OpenStorePage();
    if (isGameEnded) return;
    isGameEnded = true;
    sdk::PlayableRuntime::NotifyGameEnded();
}

void LunaUtils::InstallGame() {
    sdk::PlayableRuntime::OpenStorePage();
}
