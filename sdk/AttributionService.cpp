/*
 * Turns tracking calls into rows of an AnalyticsStore and holds back a configured record until a
 * delay has passed. Start opens the store and fixes the report time; Update then delivers the
 * record once, first to the change callback, then to the callers queued by GetAttribution.
 * Tracking before a successful Start is dropped.
 */
#include "sdk/AttributionService.h"

namespace sdk {

AttributionRecord AttributionService::Organic() {
    AttributionRecord record;
    record.network = "Organic";
    record.trackerName = "Organic";
    return record;
}

bool AttributionService::Start(const AttributionConfig& startConfig, AttributionCallback changed, double now,
                               std::string* error) {
    // A repeated Start keeps the first configuration and callback; after a failed one started is
    // still false, so another try is possible.
    if (started) return true;
    config = startConfig;
    onChanged = std::move(changed);
    reportAt = now + config.reportDelay;
    started = store.Open(config.databasePath, "attribution", error);
    return started;
}

void AttributionService::TrackEvent(const std::string& token) {
    if (!started) return;
    store.AddAttribution({"event", token, std::nullopt, "", "", "", "", ""});
}

void AttributionService::TrackRevenueEvent(const std::string& token, double revenue,
                                           const std::string& currency) {
    if (!started) return;
    store.AddAttribution({"purchase", token, revenue, currency, "", "", "", ""});
}

void AttributionService::TrackAdRevenue(std::string_view source, double revenue, std::string_view currency,
                                        std::string_view network, std::string_view adUnit,
                                        std::string_view placement) {
    if (!started) return;
    adRevenue.kind = "ad_revenue";
    adRevenue.token.clear();
    adRevenue.revenue = revenue;
    adRevenue.currency = currency;
    adRevenue.source = source;
    adRevenue.network = network;
    adRevenue.adUnit = adUnit;
    adRevenue.placement = placement;
    store.AddAttribution(adRevenue);
}

void AttributionService::GetAttribution(AttributionCallback answer) {
    if (!answer) return;
    if (known)
        answer(config.record);
    else
        pendingAnswers.push_back(std::move(answer));
}

void AttributionService::Update(double now) {
    // With a start at 10 and a delay of 1, the first update at 11 or later delivers.
    if (!started || known || now < reportAt) return;
    Deliver();
}

void AttributionService::Deliver() {
    // Set before the callbacks run, so a GetAttribution made from one of them is answered at once
    // instead of queued.
    known = true;
    if (onChanged) onChanged(config.record);
    std::vector<AttributionCallback> answers;
    answers.swap(pendingAnswers);
    for (AttributionCallback& answer : answers) answer(config.record);
}

} // namespace sdk
