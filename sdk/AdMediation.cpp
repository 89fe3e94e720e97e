/*
 * Imitates an advertising SDK on a clock passed in by the caller: loads, failures, impressions and
 * revenue come from settings and a seeded random generator. Initialize begins the start-up, and
 * Update must run regularly, since it completes that start-up, delivers load answers, reports
 * failed displays, closes ads and pays banner impressions. Load settles each answer when asked,
 * and Update hands it over later. One full-screen ad can be up at a time, tracked by shown and
 * showing, while the banner has its own state.
 */
#include "sdk/AdMediation.h"

#include "sdk/NetworkReachability.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace sdk {
namespace {

const char* FormatName(AdFormat format) {
    switch (format) {
    case AdFormat::Interstitial:
        return "interstitial";
    case AdFormat::Rewarded:
        return "rewarded";
    case AdFormat::Banner:
        return "banner";
    }
    return "";
}

} // namespace

// Starts from the values already in out and works on a copy, so keys left out keep their value and
// a failed check leaves out untouched.
bool AdMediationConfig::FromJson(const std::string& text, AdMediationConfig& out, std::string* error) {
    // The false turns exceptions off: bad text gives a discarded value, which fails the object
    // check below.
    const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object()) {
        if (error) *error = "not a JSON object";
        return false;
    }
    AdMediationConfig c = out;
    const auto number = [&](const char* name, double& field, double min, double max) {
        const auto it = json.find(name);
        if (it == json.end()) return true;
        if (!it->is_number() || it->get<double>() < min || it->get<double>() > max) {
            if (error) *error = std::string(name) + " must be a number from " + std::to_string(min);
            return false;
        }
        field = it->get<double>();
        return true;
    };
    const auto string = [&](const char* name, std::string& field) {
        const auto it = json.find(name);
        if (it == json.end()) return true;
        if (!it->is_string()) {
            if (error) *error = std::string(name) + " must be a string";
            return false;
        }
        field = it->get<std::string>();
        return true;
    };
    // Read as a double, which holds each 32-bit integer exactly; the range check keeps the later
    // cast defined, and a fraction is cut, so 7.9 becomes 7.
    double seed = c.seed;
    if (const auto it = json.find("autoClose"); it != json.end()) {
        if (!it->is_boolean()) {
            if (error) *error = "autoClose must be true or false";
            return false;
        }
        c.autoClose = it->get<bool>();
    }
    if (!number("initDelay", c.initDelay, 0, 1e6) || !string("countryCode", c.countryCode) ||
        !number("fillRate", c.fillRate, 0, 1) || !number("loadLatency", c.loadLatency, 0, 1e6) ||
        !number("ecpm", c.ecpm, 0, 1e6) || !number("displayFailureRate", c.displayFailureRate, 0, 1) ||
        !number("countdown", c.countdown, 0, 1e6) || !number("bannerRefresh", c.bannerRefresh, 1, 1e6) ||
        !string("networkName", c.networkName) || !number("seed", seed, 0, 4294967295.0))
        return false;
    c.seed = static_cast<uint32_t>(seed);
    out = c;
    return true;
}

void AdMediation::Initialize(const AdMediationConfig& settings, double time) {
    if (initializing || initialized) return;
    config = settings;
    // The same seed and the same order of draws give the same results.
    random.seed(config.seed);
    now = time;
    initializedAt = time + config.initDelay;
    initializing = true;
}

void AdMediation::Update(double time) {
    now = time;
    if (initializing && now >= initializedAt) {
        initializing = false;
        initialized = true;
    }
    if (!initialized) return;
    for (Unit& unit : units) {
        if (!unit.loading || now < unit.answerAt) continue;
        // Cleared first, because Load returns early for a unit still loading. The banner retry
        // finds this same unit again, so it adds nothing to units during the loop.
        unit.loading = false;
        if (unit.format == AdFormat::Banner) {
            if (unit.answerError != 0) {
                // A banner retries by itself, as the real SDK's auto-refresh does.
                Load(AdFormat::Banner, unit.id);
                continue;
            }
            // Kept apart from unit.loaded, so a later banner Load is not turned away.
            bannerLoaded = true;
            if (onBannerLoaded) onBannerLoaded(Info(AdFormat::Banner, unit.id, ""));
            continue;
        }
        const bool interstitial = unit.format == AdFormat::Interstitial;
        if (unit.answerError != 0) {
            const ErrorCallback& failed = interstitial ? onInterstitialLoadFailed : onRewardedLoadFailed;
            if (failed) failed(unit.id, unit.answerError);
        } else {
            unit.loaded = true;
            const AdCallback& loaded = interstitial ? onInterstitialLoaded : onRewardedLoaded;
            if (loaded) loaded(Info(unit.format, unit.id, ""));
        }
    }
    // Comes before the automatic close and drops showing, so a failed display gives no hidden or
    // reward callback.
    if (displayFailurePending) {
        displayFailurePending = false;
        showing = false;
        const ErrorCallback& failed =
            shown.format == AdFormat::Interstitial ? onInterstitialDisplayFailed : onRewardedDisplayFailed;
        if (failed) failed(shown.adUnitId, ERROR_DISPLAY);
    }
    if (showing && config.autoClose) Close();
    if (BannerVisible() && now >= bannerImpressionEnds) {
        // Counted from now, not from the previous end, so a long gap between updates pays one
        // impression and not a burst. With a refresh of 30, one paid at 10 is followed by the next
        // no earlier than 40.
        bannerImpressionEnds = now + config.bannerRefresh;
        if (onBannerRevenuePaid) {
            FillInfo(bannerRevenue, AdFormat::Banner, bannerUnit, "banner");
            onBannerRevenuePaid(bannerRevenue);
        }
    }
}

void AdMediation::CreateBanner(const std::string& adUnitId) {
    bannerUnit = adUnitId;
    Load(AdFormat::Banner, adUnitId);
}

void AdMediation::SetBannerBackgroundColor(float r, float g, float b, float a) {
    bannerColor[0] = r;
    bannerColor[1] = g;
    bannerColor[2] = b;
    bannerColor[3] = a;
}

void AdMediation::GetBannerBackgroundColor(float rgba[4]) const {
    std::copy(bannerColor, bannerColor + 4, rgba);
}

void AdMediation::ShowBanner() {
    // Makes the first impression due at once; calling this on a banner already shown leaves its
    // timer alone.
    if (!bannerVisible) bannerImpressionEnds = now;
    bannerVisible = true;
}

void AdMediation::HideBanner() {
    bannerVisible = false;
}

void AdMediation::ClickBanner() {
    if (BannerVisible() && onBannerClicked) onBannerClicked(Info(AdFormat::Banner, bannerUnit, "banner"));
}

// Requests made before initialisation finishes are dropped, not queued, and one for a unit already
// loading or loaded changes nothing.
void AdMediation::Load(AdFormat format, const std::string& adUnitId) {
    if (!initialized || adUnitId.empty()) return;
    Unit& unit = UnitFor(format, adUnitId);
    if (unit.loading || unit.loaded) return;
    unit.loading = true;
    unit.answerAt = now + config.loadLatency;
    // Decided now, not when the answer is due, so losing the network during the wait does not
    // change it. An offline request uses no random number.
    unit.answerError = !NetworkReachability::Reachable() ? ERROR_NO_NETWORK
                       : Draw(config.fillRate)           ? 0
                                                         : ERROR_NO_FILL;
}

AdMediation::Unit& AdMediation::UnitFor(AdFormat format, const std::string& adUnitId) {
    for (Unit& unit : units)
        if (unit.format == format && unit.id == adUnitId) return unit;
    units.push_back(Unit{format, adUnitId});
    return units.back();
}

// Unlike UnitFor, adds nothing when there is no match, so readiness queries leave units unchanged.
const AdMediation::Unit* AdMediation::FindUnit(AdFormat format, const std::string& adUnitId) const {
    for (const Unit& unit : units)
        if (unit.format == format && unit.id == adUnitId) return &unit;
    return nullptr;
}

bool AdMediation::IsInterstitialReady(const std::string& adUnitId) const {
    const Unit* unit = FindUnit(AdFormat::Interstitial, adUnitId);
    return unit && unit->loaded;
}

bool AdMediation::IsRewardedReady(const std::string& adUnitId) const {
    const Unit* unit = FindUnit(AdFormat::Rewarded, adUnitId);
    return unit && unit->loaded;
}

void AdMediation::ShowInterstitial(const std::string& adUnitId, const std::string& placement) {
    Show(AdFormat::Interstitial, adUnitId, placement);
}

void AdMediation::ShowRewarded(const std::string& adUnitId) {
    Show(AdFormat::Rewarded, adUnitId, "");
}

void AdMediation::Show(AdFormat format, const std::string& adUnitId, const std::string& placement) {
    if (showing) return;
    Unit* unit = nullptr;
    for (Unit& u : units)
        if (u.format == format && u.id == adUnitId) unit = &u;
    shown = Info(format, adUnitId, placement);
    showing = true;
    shownAt = now;
    // A failed display still counts as showing until the next Update reports it, so the failure
    // callback does not run from inside Show. The draw is made only when an ad is loaded.
    if (!unit || !unit->loaded || Draw(config.displayFailureRate)) {
        displayFailurePending = true;
        return;
    }
    // An advertisement is shown once; the next one needs a new load.
    unit->loaded = false;
    // ecpm is the price of a thousand impressions: 5 gives 0.005 for this one.
    shown.revenue = config.ecpm / 1000.0;
    const AdCallback& paid =
        format == AdFormat::Interstitial ? onInterstitialRevenuePaid : onRewardedRevenuePaid;
    if (paid) paid(shown);
}

double AdMediation::CountdownLeft() const {
    if (!showing) return 0;
    // Shown at 10 with a countdown of 5, at 12 this gives 3; max holds it at 0 once the time has
    // passed.
    return std::max(0.0, shownAt + config.countdown - now);
}

void AdMediation::Click() {
    if (!showing || displayFailurePending) return;
    const AdCallback& clicked =
        shown.format == AdFormat::Interstitial ? onInterstitialClicked : onRewardedClicked;
    if (clicked) clicked(shown);
}

void AdMediation::Close() {
    if (!showing || displayFailurePending || CountdownLeft() > 0) return;
    showing = false;
    if (shown.format == AdFormat::Rewarded) {
        // The reward comes before the hidden callback, so a listener for the latter can already
        // count on it.
        if (onRewardReceived) onRewardReceived(shown);
        if (onRewardedHidden) onRewardedHidden(shown);
    } else if (onInterstitialHidden) {
        onInterstitialHidden(shown);
    }
}

bool AdMediation::Draw(double probability) {
    // The two certain cases take no number from the generator, so settings of 0 or 1 do not shift
    // later draws.
    if (probability <= 0) return false;
    if (probability >= 1) return true;
    return std::uniform_real_distribution<double>(0.0, 1.0)(random) < probability;
}

AdInfo AdMediation::Info(AdFormat format, const std::string& adUnitId, const std::string& placement) const {
    AdInfo info;
    FillInfo(info, format, adUnitId, placement);
    return info;
}

void AdMediation::FillInfo(AdInfo& info, AdFormat format, const std::string& adUnitId,
                           std::string_view placement) const {
    info.format = format;
    info.adUnitId = adUnitId;
    info.networkName = config.networkName;
    info.placement = placement;
    // Full-screen ads start at 0 here, and Show fills in their revenue once the display succeeds.
    info.revenue = format == AdFormat::Banner ? config.ecpm / 1000.0 : 0.0;
}

std::vector<std::string> AdMediation::DebugLines() const {
    std::vector<std::string> lines;
    lines.push_back(std::string("SDK: ") + (initialized ? "initialised" : "starting") +
                    "  country: " + config.countryCode);
    // Adding 0.5 rounds to the nearest percent: 0.29 * 100 is slightly under 29 as a double, and a
    // bare cast would print 28.
    lines.push_back(std::string("Network: ") + (NetworkReachability::Reachable() ? "reachable" : "offline") +
                    "  fill: " + std::to_string(static_cast<int>(config.fillRate * 100 + 0.5)) + "%");
    for (const Unit& unit : units) {
        const bool loaded = unit.loaded || (unit.format == AdFormat::Banner && bannerLoaded);
        const char* state = loaded ? "ready" : unit.loading ? "loading" : "idle";
        lines.push_back(std::string(FormatName(unit.format)) + ": " + state);
    }
    return lines;
}

} // namespace sdk
