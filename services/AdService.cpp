/*
 * Runs banner, interstitial and rewarded advertisements over one mediation object. CoStart takes
 * the unit ids, creates the SDK and sets its callbacks; after that ManualUpdate steps the SDK and
 * counts down the load timers. The show routines set playing and wait until a callback or the
 * emergency button clears it. Each full-screen format keeps its load state in a single float: a
 * small positive value is a wait before loading, 0 is a load in flight, and TIMER_READY and
 * TIMER_IDLE mark a loaded advertisement and nothing scheduled.
 */
#include "services/AdService.h"

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/data/Asset.h"
#include "engine/data/Reflection.h"
#include "engine/data/Resources.h"
#include "engine/render/RenderSystem.h"
#include "engine/ui/Button.h"
#include "sdk/NetworkReachability.h"
#include "services/AdKeys.h"
#include "services/Analytics.h"
#include "services/SoundManager.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <nlohmann/json.hpp>

namespace Pelkin::HyperCasual {

void AdService::Reflect(engine::TypeBuilder<AdService>& t) {
    t.Field("emergencyNextButtonWaitTime", &AdService::emergencyNextButtonWaitTime, engine::NOT_NEGATIVE)
        .Field("checkLoadStateInterval", &AdService::checkLoadStateInterval, engine::POSITIVE)
        .Field("emergencyNextButton", &AdService::emergencyNextButton)
        .Method("ShowMediationDebugger", &AdService::ShowMediationDebugger)
        .Method("ShowCreativeDebugger", &AdService::ShowCreativeDebugger);
}

// Takes over the settings, the button handle, the configuration and the clock. The SDK object is
// left out, because its callbacks hold the first service's this pointer; a copy has to go through
// CoStart itself.
AdService::AdService(const AdService& other)
    : engine::Component(other), emergencyNextButtonWaitTime(other.emergencyNextButtonWaitTime),
      checkLoadStateInterval(other.checkLoadStateInterval), emergencyNextButton(other.emergencyNextButton),
      mediationConfig(other.mediationConfig), clock(other.clock) {}

// Unscaled time, so the SDK's delays keep running while the game's time scale is 0. A clock that
// has been set replaces it, for example to step time by hand.
double AdService::Now() const {
    return clock ? clock() : static_cast<double>(engine::Time::unscaledTime());
}

// The order matters: the unit ids must be in place before SetupCallbacks tests them, and ready
// comes last because ManualUpdate uses the mediation object without a null check.
engine::Routine AdService::CoStart(SystemService* service, Analytics* events, const AdKeys* adKeys) {
    // 1.
    systemService = service;
    analytics = events;
    if (adKeys) {
        interstitialUnit = adKeys->MaxInterstitialAdUnitId();
        rewardedUnit = adKeys->MaxRewardedAdUnitId();
        bannerUnit = adKeys->MaxBannerAdUnitId();
    }
    loadStateCheckTimer = checkLoadStateInterval;
    rewardedLoadTimer = TIMER_IDLE;
    // 2.
    if (engine::Button* button = emergencyNextButton.Get())
        button->onClick.AddListener([this] { OnEmergencyNext(); });
    SetEmergencyButtonVisible(false);
    // 3.
    co_yield CoInitializeSdk();
    ready = true;
}

engine::Routine AdService::CoInitializeSdk() {
    // A configuration that is already set is used as it is, and then neither the settings file nor
    // the automatic closing below is applied.
    if (!mediationConfig) {
        sdk::AdMediationConfig config;
        if (const auto file = engine::Resources::Load<engine::TextAsset>(SETTINGS_PATH)) {
            std::string error;
            if (!sdk::AdMediationConfig::FromJson(file->text, config, &error))
                engine::Log::Error(std::string(SETTINGS_PATH) + ": " + error + "; the defaults are used");
        }
        // Nobody can tap an advertisement away in a run that draws nothing.
        const engine::Scene* scene = gameObject()->GetScene();
        if (engine::Application::isHeadless() || !scene || !scene->GetSystem<engine::RenderSystem>())
            config.autoClose = true;
        mediationConfig = config;
    }
    if (!sdk::NetworkReachability::IsSet()) {
        // A missing file means reachable. A file without a boolean logs an error and leaves the
        // value at true as well.
        bool reachable = true;
        if (const auto file = engine::Resources::Load<engine::TextAsset>(NETWORK_SETTINGS_PATH)) {
            const nlohmann::json json = nlohmann::json::parse(file->text, nullptr, false);
            if (json.is_object() && json.contains("reachable") && json["reachable"].is_boolean())
                reachable = json["reachable"].get<bool>();
            else
                engine::Log::Error(std::string(NETWORK_SETTINGS_PATH) +
                                   " needs \"reachable\": true or false");
        }
        sdk::NetworkReachability::SetReachable(reachable);
    }
    mediation = std::make_unique<sdk::AdMediation>();
    mediation->Initialize(*mediationConfig, Now());
    // ManualUpdate still returns early at this stage, so the SDK has to be stepped from here or
    // its initialisation would not advance.
    while (!mediation->IsInitialized()) {
        co_yield engine::NextFrame{};
        mediation->Update(Now());
    }
    // An exception thrown here is logged and goes no further, so CoStart still reaches ready.
    try {
        SetupCallbacks();
        // Configuration.
        std::string country = mediation->CountryCode();
        // The parameter is unsigned because toupper is undefined for negative char values. Upper
        // case lets "cn" match the tests below.
        std::transform(country.begin(), country.end(), country.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        isInChina = country.find("CN") != std::string::npos || country.find("CHN") != std::string::npos ||
                    country.find("CHINA") != std::string::npos;
        engine::Log::Info("AdService: SDK initialised, country " + country);
    } catch (const std::exception& e) {
        engine::Log::Exception(std::string("AdService.InitializeSdk: ") + e.what());
    }
}

// Connects SDK events to the fields the other methods watch: clearing playing ends CoWait, and
// setting a load timer makes ManualUpdate load again. A format without a unit id is skipped. The
// first interstitial load is scheduled here, while a rewarded one waits for LoadRewarded.
void AdService::SetupCallbacks() {
    sdk::AdMediation& sdk = *mediation;
    // Room for the longest failure line, so a load failing mid-level allocates nothing.
    loadFailedLine.reserve(64);
    // 1.
    if (!bannerUnit.empty()) {
        // Each revenue notice clears the click flag, so at most one banner click is recorded
        // between two notices.
        sdk.onBannerRevenuePaid = [this](const sdk::AdInfo& info) {
            currentBannerClicked = false;
            OnRevenuePaid("banner", info);
        };
        sdk.onBannerClicked = [this](const sdk::AdInfo&) {
            if (currentBannerClicked) return;
            currentBannerClicked = true;
            if (analytics) analytics->AddEvent("pk_ad_click", {Analytics::Param("placement", "banner")});
        };
        sdk.onBannerLoaded = [this](const sdk::AdInfo&) {
            mediation->ShowBanner();
            mediation->onBannerLoaded = nullptr;
        };
        // Called after the handlers are set, so an event raised during creation already finds
        // them.
        sdk.CreateBanner(bannerUnit);
        sdk.SetBannerBackgroundColor(0.75f, 0.75f, 0.75f, 0.75f);
    }
    // 2.
    if (!interstitialUnit.empty()) {
        sdk.onInterstitialDisplayFailed = [this](const std::string&, int) {
            if (analytics) analytics->AddErrorEvent("AddService.InterstitialDisplayFailed");
            playing = false;
            // A tiny positive wait, used up by the next step in which time passes. Plain 0 would
            // read as a load in flight, and none would be started.
            interstitialLoadTimer = 0.001f;
        };
        sdk.onInterstitialHidden = [this](const sdk::AdInfo&) {
            playing = false;
            lastAdShown = true;
            interstitialLoadTimer = 0.001f;
        };
        sdk.onInterstitialRevenuePaid = [this](const sdk::AdInfo& info) {
            OnRevenuePaid("interstitial", info);
        };
        sdk.onInterstitialLoadFailed = [this](const std::string&, int) { OnLoadFailed(true); };
        sdk.onInterstitialClicked = [this](const sdk::AdInfo&) { OnFullScreenClicked("interstitial"); };
        interstitialLoadTimer = 0.001f;
    }
    // 3.
    if (!rewardedUnit.empty()) {
        sdk.onRewardedDisplayFailed = [this](const std::string&, int) {
            if (analytics) analytics->AddErrorEvent("AddService.RewardedDisplayFailed");
            playing = false;
            rewardedLoadTimer = lastRewardedReceived ? TIMER_IDLE : 0.001f;
        };
        sdk.onRewardedHidden = [this](const sdk::AdInfo&) { OnRewardedEnded(); };
        sdk.onRewardedRevenuePaid = [this](const sdk::AdInfo& info) { OnRevenuePaid("rewarded", info); };
        sdk.onRewardReceived = [this](const sdk::AdInfo&) { lastRewardedReceived = true; };
        sdk.onRewardedLoadFailed = [this](const std::string&, int) { OnLoadFailed(false); };
        sdk.onRewardedClicked = [this](const sdk::AdInfo&) { OnFullScreenClicked("rewarded"); };
    }
}

// Once the reward has been given the timer goes idle until LoadRewarded asks again; without a
// reward a new load is scheduled right away.
void AdService::OnRewardedEnded() {
    playing = false;
    lastAdShown = true;
    rewardedLoadTimer = lastRewardedReceived ? TIMER_IDLE : 0.001f;
}

// Revenue of 0 or less is not reported.
void AdService::OnRevenuePaid(const char* placement, const sdk::AdInfo& info) {
    if (info.revenue > 0 && analytics)
        analytics->AddRevenueEvent(placement, info.revenue, info.networkName, info.adUnitId, info.placement);
}

// Records one click per showing, however often the player taps; the show routines clear the flag.
void AdService::OnFullScreenClicked(const char* placement) {
    if (currentFullScreenAdClicked) return;
    currentFullScreenAdClicked = true;
    if (analytics) analytics->AddEvent("pk_ad_click", {Analytics::Param("placement", placement)});
}

void AdService::ManualUpdate() {
    if (!ready) return;
    const float dt = engine::Time::unscaledDeltaTime();
    // Stepped before the timers are looked at, so a failure answered now already has its retry
    // delay set below.
    mediation->Update(Now());
    // 1-2. Only a rewarded load waiting to retry holds the interstitial back: one in flight
    // (timer 0) would otherwise stop interstitial loads for as long as its answer takes.
    if (rewardedLoadTimer > 0 && rewardedLoadTimer < TIMER_STATE_LIMIT) {
        rewardedLoadTimer -= dt;
        // Starting a load replaces the used-up timer, with 0 once the load is under way or with a
        // retry delay when there is no network.
        if (rewardedLoadTimer <= 0) StartRewardedLoad();
    } else if (interstitialLoadTimer > 0 && interstitialLoadTimer < TIMER_STATE_LIMIT) {
        interstitialLoadTimer -= dt;
        if (interstitialLoadTimer <= 0) StartInterstitialLoad();
    }
    // 3.
    loadStateCheckTimer -= dt;
    // No loaded callback is set for the full-screen formats, so success is found by asking here,
    // up to one interval late. Only a format in flight is asked; one that is waiting, idle or
    // ready keeps its timer.
    if (loadStateCheckTimer <= 0) {
        const auto inFlight = [](float t) { return t <= 0 && t > -TIMER_STATE_LIMIT; };
        if (inFlight(interstitialLoadTimer) && mediation->IsInterstitialReady(interstitialUnit)) {
            interstitialLoadTimer = TIMER_READY;
            // The next failure then starts again from the shortest delay.
            interstitialLoadFailCount = 0;
        }
        if (inFlight(rewardedLoadTimer) && mediation->IsRewardedReady(rewardedUnit)) {
            rewardedLoadTimer = TIMER_READY;
            rewardedLoadFailCount = 0;
        }
        loadStateCheckTimer = checkLoadStateInterval;
    }
    // 4.
    if (bannerDisableRequested && !bannerUnit.empty()) {
        // A request made before the SDK was ready stays pending until this point is reached.
        mediation->HideBanner();
        bannerDisableRequested = false;
    }
}

// Being offline does not lengthen the delay: the count is zeroed first, OnLoadFailed raises it to
// 1, and the next try comes after 2 seconds each time.
void AdService::StartInterstitialLoad() {
    if (!sdk::NetworkReachability::Reachable()) {
        interstitialLoadFailCount = 0;
        OnLoadFailed(true);
        return;
    }
    mediation->LoadInterstitial(interstitialUnit);
    interstitialLoadTimer = 0;
}

// Follows the same offline rule as StartInterstitialLoad, with its own count and timer.
void AdService::StartRewardedLoad() {
    if (!sdk::NetworkReachability::Reachable()) {
        rewardedLoadFailCount = 0;
        OnLoadFailed(false);
        return;
    }
    engine::Log::Info("LoadRewarded");
    mediation->LoadRewarded(rewardedUnit);
    rewardedLoadTimer = 0;
}

// Doubles the wait with each failure in a row, in seconds: 2, 4, 8, 16, 32, then 64 from the sixth
// on, where the exponent is capped. The count itself goes on rising and is what the log line
// shows.
void AdService::OnLoadFailed(bool interstitial) {
    int& count = interstitial ? interstitialLoadFailCount : rewardedLoadFailCount;
    float& timer = interstitial ? interstitialLoadTimer : rewardedLoadTimer;
    count += 1;
    timer = std::pow(2.0f, static_cast<float>(std::min(count, 6)));
    loadFailedLine.assign(interstitial ? "Interstitial Load Failed: " : "Rewarded Load Failed: ")
        .append(std::to_string(count))
        .append(" t=")
        .append(std::to_string(timer));
    engine::Log::Info(loadFailedLine);
}

// Also cuts a retry delay short: a load waiting 32 seconds is moved up to the next step.
void AdService::LoadRewarded() {
    // Neither ready nor in flight.
    if (!RewardedReady() && !(rewardedLoadTimer <= 0 && rewardedLoadTimer > -TIMER_STATE_LIMIT))
        rewardedLoadTimer = 0.001f;
}

// The placement is taken by value because the routine outlives the call that created it. On return
// lastAdShown is true only if the advertisement was hidden or skipped by the emergency button; a
// missing unit, one not ready or a display failure leaves it false.
engine::Routine AdService::CoShowInterstitial(std::string placement) {
    // 1.
    if (playing) co_return;
    // 2.
    playing = false;
    lastAdShown = false;
    // 3.
    if (interstitialUnit.empty()) {
        SetEmergencyButtonVisible(false);
        co_return;
    }
    // 4.
    if (!InterstitialReady()) {
        if (analytics) analytics->AddEvent("pk_interstitial_not_ready", {});
        SetEmergencyButtonVisible(false);
        co_return;
    }
    // 5.
    playing = true;
    currentFullScreenAdClicked = false;
    mediation->ShowInterstitial(interstitialUnit, placement);
    co_yield CoWait();
    SetEmergencyButtonVisible(false);
}

engine::Routine AdService::CoShowRewarded() {
    if (playing) co_return;
    playing = false;
    lastAdShown = false;
    // Cleared for each showing, or a reward from the last one would count for this one too.
    lastRewardedReceived = false;
    if (rewardedUnit.empty() || !RewardedReady()) {
        SetEmergencyButtonVisible(false);
        co_return;
    }
    playing = true;
    currentFullScreenAdClicked = false;
    mediation->ShowRewarded(rewardedUnit);
    co_yield CoWait();
    SetEmergencyButtonVisible(false);
}

// Holds the show routine until playing is cleared. Time is counted unscaled, so the emergency
// button still comes up in a paused game, at the first frame where the total reaches
// emergencyNextButtonWaitTime.
engine::Routine AdService::CoWait() {
    float elapsed = 0;
    while (playing) {
        elapsed += engine::Time::unscaledDeltaTime();
        if (elapsed >= emergencyNextButtonWaitTime) SetEmergencyButtonVisible(true);
        co_yield engine::NextFrame{};
        // The SDK is stepped here too: the system service's step stands still while an ad plays.
        if (mediation) mediation->Update(Now());
    }
    // Runs however the wait ended, including when the advertisement failed to display.
    if (systemService)
        if (SoundManager* sound = systemService->GetSoundManager()) sound->ResetAudioDevice();
}

// Ends the wait without hearing from the SDK. The advertisement counts as shown, but
// lastRewardedReceived is left alone, so skipping does not grant a reward.
void AdService::OnEmergencyNext() {
    playing = false;
    lastAdShown = true;
    SetEmergencyButtonVisible(false);
}

void AdService::SetEmergencyButtonVisible(bool visible) {
    if (engine::Button* button = emergencyNextButton.Get()) button->gameObject()->SetActive(visible);
}

// Looks at the emergency button alone, not at whether an advertisement is playing.
bool AdService::AnyVisible() const {
    const engine::Button* button = emergencyNextButton.Get();
    return button && button->gameObject()->ActiveSelf();
}

// Does nothing until CoInitializeSdk has created the SDK object.
void AdService::ShowMediationDebugger() {
    if (mediation) mediation->ShowMediationDebugger();
}

void AdService::ShowCreativeDebugger() {
    if (mediation) mediation->ShowCreativeDebugger();
}

} // namespace Pelkin::HyperCasual
