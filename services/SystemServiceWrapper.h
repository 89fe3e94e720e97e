// Adapts the service layer to the main system: set-up starts the A/B manager and the system service
// and hands the stored draws to the test units; game start and end reach the level bookkeeping; the
// sound, vibration and interstitial players go to the system service.
#pragma once

#include "engine/core/Component.h"
#include "framework/PlayerInterfaces.h"
#include "framework/SystemInterfaces.h"

#include <optional>

namespace engine {
template <class T>
class TypeBuilder;
}

class AbTestManager;

namespace Pelkin::HyperCasual {

class CpiTestKit;
class SystemService;

class SystemServiceWrapper : public engine::Component,
                             public Corvane::ISystemSetup,
                             public Corvane::ISystemGameStart,
                             public Corvane::ISystemGameEnd,
                             public Corvane::IInterstitialPlayer,
                             public Corvane::ISoundPlayer,
                             public Corvane::IVibrationPlayer {
public:
    static void Reflect(engine::TypeBuilder<SystemServiceWrapper>& t);

    // Throws when a reference is missing: the main system's start-up stops with the message.
    void HandleSetup() override;
    void HandleGameStart() override;
    void HandleGameEnd(bool isJustLooped) override;
    // Completes when the system service's attempt has run to its end; cancelled when the wrapper
    // is destroyed first.
    Corvane::AwaitableEnumerator CoTryShowInterstitial(float interval) override;
    void OnDestroy() override;
    int PlaySe(const std::string& name, float volume, bool loop, bool stopSame, float pitch, float delay,
               bool useNativeAudio) override;
    int PlaySeIfLouder(const std::string& name, float volume, float pitch, bool useNativeAudio) override;
    void PlayVibration() override;
    bool VibrationEnabled() const override;
    void HandleToggleVibration() override;

    engine::Handle<SystemService> systemService;
    engine::Handle<CpiTestKit> cpiTestKit;
    engine::Handle<AbTestManager> abTestManager;

private:
    void HandleTestGroupAssign() {}
    engine::Routine CoTryShowInterstitialThenComplete(float interval, Corvane::AwaitableEnumerator done);

    // The attempt under way, if any.
    std::optional<Corvane::AwaitableEnumerator> pendingInterstitial;
};

// Forwards game start and end to the CPI test kit, which sends the attribution level events.
class CpiTestKitWrapper : public engine::Component,
                          public Corvane::ISystemGameStart,
                          public Corvane::ISystemGameEnd {
public:
    static void Reflect(engine::TypeBuilder<CpiTestKitWrapper>& t);

    void HandleGameStart() override;
    void HandleGameEnd(bool isJustLooped) override;

    engine::Handle<CpiTestKit> cpiTestKit;
};

} // namespace Pelkin::HyperCasual
