/*
 * Passes set-up, level, sound, vibration and interstitial calls on to service components held as
 * handles. HandleSetup insists on its three references, while the later calls check the handle
 * they use and fall back to doing nothing or to a fixed result when it is empty. The interstitial
 * is the asynchronous path: the caller gets an awaitable at once, a routine completes it later,
 * and pendingInterstitial lets OnDestroy cancel it.
 */
#include "services/SystemServiceWrapper.h"

#include "abtests/AbTestManager.h"
#include "engine/data/Reflection.h"
#include "framework/MainSystem.h"
#include "services/CpiTestKit.h"
#include "services/SoundManager.h"
#include "services/SystemService.h"

#include <stdexcept>

namespace Pelkin::HyperCasual {

void SystemServiceWrapper::Reflect(engine::TypeBuilder<SystemServiceWrapper>& t) {
    t.Field("systemService", &SystemServiceWrapper::systemService)
        .Field("cpiTestKit", &SystemServiceWrapper::cpiTestKit)
        .Field("abTestManager", &SystemServiceWrapper::abTestManager)
        .Method("HandleToggleVibration", &SystemServiceWrapper::HandleToggleVibration);
}

// All three checks come before the first call, so a missing reference leaves nothing half started.
// The steps depend on each other: Init runs before Entries is read, and the value list is fetched
// only once ManualStart has received those entries.
void SystemServiceWrapper::HandleSetup() {
    // 1.
    if (!systemService) throw std::runtime_error("[" + Name() + "] SystemServiceが見つかりません。");
    if (!cpiTestKit) throw std::runtime_error("[" + Name() + "] CpiTestKitが見つかりません。");
    if (!abTestManager) throw std::runtime_error("[" + Name() + "] AbTestManagerが見つかりません。");
    // 2.
    abTestManager->Init();
    // 3.
    systemService->ManualStart(cpiTestKit.Get(), abTestManager->Entries(),
                               [this] { HandleTestGroupAssign(); });
    // 4.
    abTestManager->Assign(systemService->GetAbTestValueList());
    // The debug menu's level buttons step through the main system's catalogue.
    systemService->OnPrevLevelButton = [] {
        // The singleton is looked up at each press, so the button does nothing while no main
        // system exists.
        if (Corvane::MainSystem* main = Corvane::MainSystem::Singleton()) main->CallSkipLevel(-1);
    };
    systemService->OnNextLevelButton = [] {
        if (Corvane::MainSystem* main = Corvane::MainSystem::Singleton()) main->CallSkipLevel(1);
    };
}

void SystemServiceWrapper::HandleGameStart() {
    if (SystemService* service = systemService.Get()) service->OnLevelStart(true, false);
}

// The loop flag is dropped here; CpiTestKitWrapper is the one that passes it on.
void SystemServiceWrapper::HandleGameEnd(bool /*isJustLooped*/) {
    if (SystemService* service = systemService.Get()) service->OnLevelEnd(true);
}

Corvane::AwaitableEnumerator SystemServiceWrapper::CoTryShowInterstitial(float interval) {
    Corvane::AwaitableEnumerator done;
    // Without a service the awaitable is completed before it is returned, so a caller waiting on
    // it does not hang.
    if (!systemService) {
        done.Complete();
        return done;
    }
    // Stored before the routine starts, because the routine resets this field at its end.
    pendingInterstitial = done;
    StartRoutine(CoTryShowInterstitialThenComplete(interval, done));
    return done;
}

void SystemServiceWrapper::OnDestroy() {
    if (pendingInterstitial && !pendingInterstitial->IsCompleted()) pendingInterstitial->Cancel();
    pendingInterstitial.reset();
}

engine::Routine SystemServiceWrapper::CoTryShowInterstitialThenComplete(float interval,
                                                                        Corvane::AwaitableEnumerator done) {
    // If the service has gone by now the attempt is skipped, but the awaitable is still completed
    // below.
    if (SystemService* service = systemService.Get()) co_yield service->CoTryShowInterstitial(interval, "");
    // Reset before Complete, so a waiter that asks for another interstitial as soon as it resumes
    // does not get its new entry wiped.
    pendingInterstitial.reset();
    done.Complete();
}

int SystemServiceWrapper::PlaySe(const std::string& name, float volume, bool loop, bool stopSame, float pitch,
                                 float delay, bool useNativeAudio) {
    // A missing service and a missing sound manager both end in NOT_PLAYED.
    SoundManager* manager = systemService ? systemService->GetSoundManager() : nullptr;
    return manager ? manager->PlaySe(name, volume, loop, stopSame, pitch, delay, useNativeAudio)
                   : SoundManager::NOT_PLAYED;
}

int SystemServiceWrapper::PlaySeIfLouder(const std::string& name, float volume, float pitch,
                                         bool useNativeAudio) {
    SoundManager* manager = systemService ? systemService->GetSoundManager() : nullptr;
    return manager ? manager->PlaySeIfLouder(name, volume, pitch, useNativeAudio) : SoundManager::NOT_PLAYED;
}

void SystemServiceWrapper::PlayVibration() {
    if (SystemService* service = systemService.Get()) service->VibrateStrong();
}

bool SystemServiceWrapper::VibrationEnabled() const {
    const SystemService* service = systemService.Get();
    return service && service->VibrationEnabled();
}

void SystemServiceWrapper::HandleToggleVibration() {
    if (SystemService* service = systemService.Get()) service->SetEnableVibration(!VibrationEnabled());
}

void CpiTestKitWrapper::Reflect(engine::TypeBuilder<CpiTestKitWrapper>& t) {
    t.Field("cpiTestKit", &CpiTestKitWrapper::cpiTestKit);
}

void CpiTestKitWrapper::HandleGameStart() {
    if (CpiTestKit* kit = cpiTestKit.Get()) kit->OnLevelStart();
}

void CpiTestKitWrapper::HandleGameEnd(bool isJustLooped) {
    if (CpiTestKit* kit = cpiTestKit.Get()) kit->OnLevelEnd(isJustLooped);
}

} // namespace Pelkin::HyperCasual
