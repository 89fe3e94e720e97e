// The build's ad-unit identifiers and attribution tokens. The base class answers empty for every
// key; the build's keys come from a derived class that reads them from a settings file of the
// build, so no key is written in code. Nothing logs them.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace Pelkin::HyperCasual {

class AdKeys {
public:
    virtual ~AdKeys() = default;
    virtual std::string MaxInterstitialAdUnitId() const { return {}; }
    virtual std::string MaxRewardedAdUnitId() const { return {}; }
    virtual std::string MaxBannerAdUnitId() const { return {}; }
    virtual std::string AdjustAppToken() const { return {}; }
    virtual std::string AdjustEngagementEventToken() const { return {}; }
    virtual std::string AdjustLevelEndEventToken() const { return {}; }
    virtual std::string AdjustLevelLoopEventToken() const { return {}; }
    virtual std::string AdjustLevelStartEventToken() const { return {}; }
    virtual std::string AdjustPurchaseEventToken() const { return {}; }
    virtual std::string AdjustSessionStartEventToken() const { return {}; }

    // A new instance of the build's derived class, or of AdKeys itself (with an error logged) when
    // there is none.
    static std::unique_ptr<AdKeys> Instantiate();

    using Factory = std::function<std::unique_ptr<AdKeys>()>;
    // The derived class Instantiate makes (AdKeysCpiTest unless replaced); empty for none.
    static void Register(Factory factory);
};

// The keys of the marketing-test build, read from the settings file "Settings/AdKeys".
class AdKeysCpiTest : public AdKeys {
public:
    static constexpr const char* SETTINGS_PATH = "Settings/AdKeys";

    AdKeysCpiTest();

    std::string MaxInterstitialAdUnitId() const override { return interstitial; }
    std::string MaxRewardedAdUnitId() const override { return rewarded; }
    std::string MaxBannerAdUnitId() const override { return banner; }
    std::string AdjustAppToken() const override { return appToken; }
    std::string AdjustEngagementEventToken() const override { return engagement; }
    std::string AdjustLevelEndEventToken() const override { return levelEnd; }
    std::string AdjustLevelLoopEventToken() const override { return levelLoop; }
    std::string AdjustLevelStartEventToken() const override { return levelStart; }

private:
    std::string interstitial, rewarded, banner, appToken, engagement, levelEnd, levelLoop, levelStart;
};

} // namespace Pelkin::HyperCasual
