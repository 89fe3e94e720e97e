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

void AttributionService::TrackAdRevenue(const std::string& source, double revenue,
                                        const std::string& currency, const std::string& network,
                                        const std::string& adUnit, const std::string& placement) {
    if (!started) return;
    store.AddAttribution({"ad_revenue", "", revenue, currency, source, network, adUnit, placement});
}

void AttributionService::GetAttribution(AttributionCallback answer) {
    if (!answer) return;
    if (known)
        answer(config.record);
    else
        pendingAnswers.push_back(std::move(answer));
}

void AttributionService::Update(double now) {
    if (!started || known || now < reportAt) return;
    Deliver();
}

void AttributionService::Deliver() {
    known = true;
    if (onChanged) onChanged(config.record);
    std::vector<AttributionCallback> answers;
    answers.swap(pendingAnswers);
    for (AttributionCallback& answer : answers) answer(config.record);
}

} // namespace sdk
