// Keeps one interstitial and, on request, one rewarded advertisement loaded with retries and
// back-off, keeps the banner at the bottom, shows full-screen advertisements with an emergency
// button for one that never returns, and reports revenue and clicks. Started and stepped by the
// system service.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Routine.h"
#include "sdk/AdMediation.h"
#include "services/SystemService.h"

#include <functional>
#include <memory>
#include <string>

namespace engine {
class Button;
template <class T>
class TypeBuilder;
} // namespace engine

namespace Pelkin::HyperCasual {

class AdKeys;
class Analytics;

class AdService : public engine::Component, public IAdServiceState {
public:
    // Timer values of the two full-screen formats: ready to show, or no load wanted.
    static constexpr float TIMER_READY = std::numeric_limits<float>::max();
    static constexpr float TIMER_IDLE = -std::numeric_limits<float>::max();
    // Timers beyond this magnitude are the two states above.
    static constexpr float TIMER_STATE_LIMIT = 10000000000.0f;
    static constexpr const char* SETTINGS_PATH = "Settings/AdMediation";
    static constexpr const char* NETWORK_SETTINGS_PATH = "Settings/Network";

    static void Reflect(engine::TypeBuilder<AdService>& t);

    AdService() = default;
    // A copy takes the settings only; it starts with CoStart like any other.
    AdService(const AdService& other);

    engine::Routine CoStart(SystemService* systemService, Analytics* analytics, const AdKeys* adKeys);
    void ManualUpdate();
    engine::Routine CoShowInterstitial(std::string placement);
    engine::Routine CoShowRewarded();
    void LoadRewarded();
    void HideBanner() { bannerDisableRequested = true; }
    void ShowMediationDebugger();
    void ShowCreativeDebugger();

    bool Started() const override { return ready; }
    bool Playing() const override { return playing; }
    bool IsInChina() const override { return isInChina; }
    bool RewardedReady() const { return rewardedLoadTimer > TIMER_STATE_LIMIT; }
    bool InterstitialReady() const { return interstitialLoadTimer > TIMER_STATE_LIMIT; }
    // The emergency button is showing.
    bool AnyVisible() const;
    bool LastAdShown() const { return lastAdShown; }
    bool LastRewardedReceived() const { return lastRewardedReceived; }
    float InterstitialLoadTimer() const { return interstitialLoadTimer; }
    float RewardedLoadTimer() const { return rewardedLoadTimer; }
    int InterstitialLoadFailCount() const { return interstitialLoadFailCount; }
    sdk::AdMediation* Mediation() const { return mediation.get(); }

    float emergencyNextButtonWaitTime = 5;
    float checkLoadStateInterval = 1;
    engine::Handle<engine::Button> emergencyNextButton;

    // The SDK's settings, read from SETTINGS_PATH at start unless set before; tests set them.
    std::optional<sdk::AdMediationConfig> mediationConfig;
    // The clock the SDK runs on, in seconds; unscaled game time unless set.
    std::function<double()> clock;

private:
    engine::Routine CoInitializeSdk();
    void SetupCallbacks();
    void StartInterstitialLoad();
    void StartRewardedLoad();
    void OnLoadFailed(bool interstitial);
    void OnRevenuePaid(const char* placement, const sdk::AdInfo& info);
    void OnFullScreenClicked(const char* placement);
    void OnRewardedEnded();
    void OnEmergencyNext();
    engine::Routine CoWait();
    void SetEmergencyButtonVisible(bool visible);
    double Now() const;

    bool playing = false;
    bool lastAdShown = false;
    bool lastRewardedReceived = false;
    bool isInChina = false;
    SystemService* systemService = nullptr;
    Analytics* analytics = nullptr;
    std::string interstitialUnit, rewardedUnit, bannerUnit;
    bool ready = false;
    int interstitialLoadFailCount = 0;
    int rewardedLoadFailCount = 0;
    // The failure log line, formatted in place.
    std::string loadFailedLine;
    float interstitialLoadTimer = 0;
    float rewardedLoadTimer = 0;
    float loadStateCheckTimer = 0;
    bool bannerDisableRequested = false;
    bool currentBannerClicked = false;
    bool currentFullScreenAdClicked = false;
    std::unique_ptr<sdk::AdMediation> mediation;
};

} // namespace Pelkin::HyperCasual
