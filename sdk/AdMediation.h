// Stand-in for the advertising mediation SDK, simulated in process: it initialises after a delay
// with a country code, loads interstitial, rewarded and banner units that fill or fail by a
// configured rate after a configured latency (and always fail without network reachability), and
// keeps a full-screen advertisement on screen until the player closes it. The service layer draws
// its state and passes the player's clicks back in.
#pragma once

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace sdk {

struct AdMediationConfig {
    // Seconds of the driver's clock from Initialize until the SDK reports itself initialised.
    double initDelay = 0.5;
    std::string countryCode = "us";
    // Share of loads that fill, 0 to 1.
    double fillRate = 0.9;
    // Seconds from a load request to its answer.
    double loadLatency = 1.0;
    // Revenue per thousand impressions, in US dollars.
    double ecpm = 4.0;
    // Share of shows that fail to display, 0 to 1.
    double displayFailureRate = 0.0;
    // Seconds a full-screen advertisement counts down before it can be closed.
    double countdown = 5.0;
    // Seconds a banner impression lasts before the next one is paid.
    double bannerRefresh = 30.0;
    std::string networkName = "Simulated";
    // The SDK closes a full-screen advertisement itself once its countdown ends, as a viewer who
    // waits it out would; for runs with nobody to tap.
    bool autoClose = false;
    uint32_t seed = 1;

    // Members missing from the object keep their defaults; false with `error` set when the text is
    // not a JSON object or a member has the wrong type.
    static bool FromJson(const std::string& text, AdMediationConfig& out, std::string* error);
};

enum class AdFormat { Interstitial, Rewarded, Banner };

struct AdInfo {
    AdFormat format = AdFormat::Interstitial;
    std::string adUnitId;
    std::string networkName;
    std::string placement;
    double revenue = 0;
};

// Which of the SDK's own screens is open.
enum class AdDebugger { None, Mediation, Creative };

class AdMediation {
public:
    using AdCallback = std::function<void(const AdInfo&)>;
    using ErrorCallback = std::function<void(const std::string& adUnitId, int errorCode)>;

    static constexpr int ERROR_NO_FILL = 204;
    static constexpr int ERROR_NO_NETWORK = -1009;
    static constexpr int ERROR_DISPLAY = -23;

    void Initialize(const AdMediationConfig& config, double now);
    bool IsInitialized() const { return initialized; }
    const std::string& CountryCode() const { return config.countryCode; }
    const AdMediationConfig& Config() const { return config; }
    // For tools: loads started from now on fill at this rate.
    void SetFillRate(double rate) { config.fillRate = rate; }
    // Delivers what is due: initialisation, load answers, display failures, banner impressions.
    void Update(double now);

    void CreateBanner(const std::string& adUnitId);
    void SetBannerBackgroundColor(float r, float g, float b, float a);
    void ShowBanner();
    void HideBanner();
    bool BannerVisible() const { return bannerVisible && bannerLoaded; }
    void GetBannerBackgroundColor(float rgba[4]) const;
    void ClickBanner();

    void LoadInterstitial(const std::string& adUnitId) { Load(AdFormat::Interstitial, adUnitId); }
    void LoadRewarded(const std::string& adUnitId) { Load(AdFormat::Rewarded, adUnitId); }
    bool IsInterstitialReady(const std::string& adUnitId) const;
    bool IsRewardedReady(const std::string& adUnitId) const;
    void ShowInterstitial(const std::string& adUnitId, const std::string& placement);
    void ShowRewarded(const std::string& adUnitId);

    // The full-screen advertisement on screen, if any.
    bool Showing() const { return showing; }
    const AdInfo& Shown() const { return shown; }
    // Seconds until the close button works; 0 once it does.
    double CountdownLeft() const;
    // The player taps the advertisement's body.
    void Click();
    // The player taps the close button; ignored while the countdown runs. A rewarded unit grants
    // its reward first.
    void Close();

    void ShowMediationDebugger() { debugger = AdDebugger::Mediation; }
    void ShowCreativeDebugger() { debugger = AdDebugger::Creative; }
    void CloseDebugger() { debugger = AdDebugger::None; }
    AdDebugger Debugger() const { return debugger; }
    // One line per unit with its state, for the mediation debugger.
    std::vector<std::string> DebugLines() const;

    AdCallback onBannerLoaded, onBannerClicked, onBannerRevenuePaid;
    AdCallback onInterstitialLoaded, onInterstitialHidden, onInterstitialClicked, onInterstitialRevenuePaid;
    ErrorCallback onInterstitialLoadFailed, onInterstitialDisplayFailed;
    AdCallback onRewardedLoaded, onRewardedHidden, onRewardedClicked, onRewardedRevenuePaid;
    AdCallback onRewardReceived;
    ErrorCallback onRewardedLoadFailed, onRewardedDisplayFailed;

private:
    struct Unit {
        AdFormat format = AdFormat::Interstitial;
        std::string id;
        bool loading = false;
        bool loaded = false;
        double answerAt = 0;
        // Decided when the load starts, so the answer is known however the clock advances.
        int answerError = 0;
    };
    void Load(AdFormat format, const std::string& adUnitId);
    Unit& UnitFor(AdFormat format, const std::string& adUnitId);
    const Unit* FindUnit(AdFormat format, const std::string& adUnitId) const;
    void Show(AdFormat format, const std::string& adUnitId, const std::string& placement);
    bool Draw(double probability);
    AdInfo Info(AdFormat format, const std::string& adUnitId, const std::string& placement) const;
    // Fills `info` in place, so a kept one reuses its texts' capacity.
    void FillInfo(AdInfo& info, AdFormat format, const std::string& adUnitId,
                  std::string_view placement) const;

    AdMediationConfig config;
    std::mt19937 random;
    double now = 0;
    double initializedAt = 0;
    bool initializing = false;
    bool initialized = false;
    std::vector<Unit> units;

    std::string bannerUnit;
    bool bannerLoaded = false;
    bool bannerVisible = false;
    double bannerImpressionEnds = 0;
    float bannerColor[4] = {0, 0, 0, 0};

    bool showing = false;
    AdInfo shown;
    // The banner's paid impressions, reported every refresh with the same texts.
    AdInfo bannerRevenue;
    double shownAt = 0;
    // A display failure is reported at the next update, as a real SDK reports it after the call.
    bool displayFailurePending = false;
    AdDebugger debugger = AdDebugger::None;
};

} // namespace sdk
