/*
 * Connects the game's level, purchase and advertisement events to the attribution service, using
 * tokens taken from the build's key object. ManualStart creates the keys, reads the optional
 * settings and starts the service; the event methods that look up a token do nothing until then.
 * Update passes the current time on to the service. Attribution records come back through one
 * handler, whether reported after the start or asked for with CheckNewAttStatus, and the latest
 * one is kept.
 */
#include "services/AdjustWrapper.h"

#include "engine/core/Log.h"
#include "engine/core/Paths.h"
#include "engine/core/Time.h"
#include "engine/data/Asset.h"
#include "engine/data/Reflection.h"
#include "engine/data/Resources.h"
#include "sdk/AnalyticsStore.h"
#include "services/AdKeys.h"

#include <nlohmann/json.hpp>

namespace Pelkin::HyperCasual {
namespace {

// The attribution stand-in's settings: the report delay and any campaign fields.
sdk::AttributionConfig ReadConfig() {
    sdk::AttributionConfig config;
    // Starts from an organic record, so a missing file or a missing key leaves the organic values
    // in place.
    config.record = sdk::AttributionService::Organic();
    const std::shared_ptr<engine::TextAsset> file =
        engine::Resources::Load<engine::TextAsset>(AdjustWrapper::SETTINGS_PATH);
    if (!file) return config;
    // With exceptions turned off, malformed text gives a discarded value instead of throwing. That
    // value is not an object, so it takes the same error branch as a valid document of another
    // kind, such as an array.
    const nlohmann::json doc = nlohmann::json::parse(file->text, nullptr, false);
    if (!doc.is_object()) {
        engine::Log::Error(std::string(AdjustWrapper::SETTINGS_PATH) +
                           " is not a JSON object; reporting organic");
        return config;
    }
    if (auto it = doc.find("reportDelay"); it != doc.end() && it->is_number())
        config.reportDelay = it->get<double>();
    // Copies a field only when it is present and a string; a number under one of these names is
    // ignored and the default stays.
    const auto text = [&doc](const char* name, std::string& out) {
        if (auto it = doc.find(name); it != doc.end() && it->is_string()) out = it->get<std::string>();
    };
    sdk::AttributionRecord& r = config.record;
    text("network", r.network);
    text("adgroup", r.adgroup);
    text("campaign", r.campaign);
    text("creative", r.creative);
    text("clickLabel", r.clickLabel);
    text("trackerName", r.trackerName);
    text("trackerToken", r.trackerToken);
    text("costType", r.costType);
    text("costCurrency", r.costCurrency);
    text("fbInstallReferrer", r.fbInstallReferrer);
    if (auto it = doc.find("costAmount"); it != doc.end() && it->is_number())
        r.costAmount = it->get<double>();
    return config;
}

} // namespace

void AdjustWrapper::Reflect(engine::TypeBuilder<AdjustWrapper>& t) {
    t.Method("CheckNewAttStatus", &AdjustWrapper::CheckNewAttStatus);
}

AdjustWrapper::AdjustWrapper() = default;
AdjustWrapper::AdjustWrapper(const AdjustWrapper& other) : engine::Component(other) {}
// Defined here, where AdKeys is a complete type: the header only declares it, and the unique_ptr
// that owns it cannot delete an incomplete type.
AdjustWrapper::~AdjustWrapper() = default;

std::string AttributionInfo::ToString() const {
    std::string text = "[AttributeionInfo]\n";
    const auto line = [&text](const char* label, const std::string& value) {
        text += std::string("\t") + label + ": " + value + "\n";
    };
    line("AdId", AdId);
    line("Network", Network);
    line("AdGroup", AdGroup);
    line("Campaign", Campaign);
    line("Creative", Creative);
    line("ClickLabel", ClickLabel);
    line("TrackerName", TrackerName);
    line("TrackerToken", TrackerToken);
    line("CostType", CostType);
    // An absent amount prints as blank, which keeps it distinct from a real zero; std::to_string
    // gives six decimals, so 1.5 prints as 1.500000.
    line("CostAmount", CostAmount ? std::to_string(*CostAmount) : std::string());
    line("CostCurrency", CostCurrency);
    line("FbInstallReferrer", FbInstallReferrer);
    return text;
}

void AdjustWrapper::ManualStart() {
    // Must come first, because the app token and the session event below are read from the keys.
    // Started() is true from here on, since it tests this pointer.
    adKeys = AdKeys::Instantiate();
    sdk::AttributionConfig config = ReadConfig();
    config.appToken = adKeys->AdjustAppToken();
    config.environment = "production";
    config.allowSuppressLogLevel = true;
    config.databasePath = engine::Paths::UserDataDir() + sdk::AnalyticsStore::FILE_NAME;
    std::string error;
    // The callback captures this object. The service is its last declared member and so is
    // destroyed first, while the stored attribution still exists.
    if (!service.Start(
            config, [this](const sdk::AttributionRecord& record) { OnAttributionChanged(record); },
            engine::Time::realtimeSinceStartup(), &error))
        engine::Log::Warning("Attribution service did not start: " + error);
    SendEvent(adKeys->AdjustSessionStartEventToken());
}

void AdjustWrapper::Update() {
    // Uses the same clock as the start call, so the times the service sees are comparable.
    service.Update(engine::Time::realtimeSinceStartup());
}

void AdjustWrapper::CheckNewAttStatus() {
    service.GetAttribution([this](const sdk::AttributionRecord& record) { OnAttributionChanged(record); });
    engine::Log::Info("Adjust.GetAttribution() called.");
}

void AdjustWrapper::SendEvent(const std::string& token) {
    if (token.empty()) return;
    service.TrackEvent(token);
}

void AdjustWrapper::OnUpdateEngagement() {
    // Before ManualStart there are no keys, and the event is dropped rather than kept for later.
    if (adKeys) SendEvent(adKeys->AdjustEngagementEventToken());
}

void AdjustWrapper::OnLevelStart() {
    if (adKeys) SendEvent(adKeys->AdjustLevelStartEventToken());
}

void AdjustWrapper::OnLevelEnd(bool justLooped) {
    if (!adKeys) return;
    SendEvent(adKeys->AdjustLevelEndEventToken());
    // A level end that also completes a loop sends two events, the level end first.
    if (justLooped) SendEvent(adKeys->AdjustLevelLoopEventToken());
}

void AdjustWrapper::SendPurchaseEvent(double revenue, const std::string& currencyCode) {
    // Like every token event, not sent without its token (the build has none for purchases).
    if (!adKeys || adKeys->AdjustPurchaseEventToken().empty()) return;
    service.TrackRevenueEvent(adKeys->AdjustPurchaseEventToken(), revenue, currencyCode);
}

void AdjustWrapper::SendMaxRevenueEvent(double revenue, const std::string& networkName,
                                        const std::string& adUnitId, const std::string& placement) {
    // Needs no token, hence no check of the keys. The currency is fixed, so callers must pass
    // revenue in US dollars.
    service.TrackAdRevenue("applovin_max_sdk", revenue, "USD", networkName, adUnitId, placement);
}

void AdjustWrapper::OnAttributionChanged(const sdk::AttributionRecord& record) {
    AttributionInfo info;
    info.Network = record.network;
    info.AdGroup = record.adgroup;
    info.Campaign = record.campaign;
    info.Creative = record.creative;
    info.ClickLabel = record.clickLabel;
    info.TrackerName = record.trackerName;
    info.TrackerToken = record.trackerToken;
    info.CostType = record.costType;
    info.CostAmount = record.costAmount;
    info.CostCurrency = record.costCurrency;
    info.FbInstallReferrer = record.fbInstallReferrer;
    // Logged before the move below, which leaves the local record's strings unspecified.
    engine::Log::Info(info.ToString());
    attribution = std::move(info);
}

} // namespace Pelkin::HyperCasual
