// Stand-in for the attribution SDK: token events, revenue events and ad-revenue records stored in
// the local database, and an attribution record reported a moment after start (an organic install
// unless the settings name a campaign).
#pragma once

#include "sdk/AnalyticsStore.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace sdk {

struct AttributionRecord {
    std::string network;
    std::string adgroup;
    std::string campaign;
    std::string creative;
    std::string clickLabel;
    std::string trackerName;
    std::string trackerToken;
    std::string costType;
    std::optional<double> costAmount;
    std::string costCurrency;
    std::string fbInstallReferrer;
};

struct AttributionConfig {
    std::string appToken;
    std::string environment = "production";
    bool allowSuppressLogLevel = true;
    std::string databasePath;
    // Seconds of the driver's clock between start and the first attribution report.
    double reportDelay = 1.0;
    AttributionRecord record;
};

class AttributionService {
public:
    using AttributionCallback = std::function<void(const AttributionRecord&)>;

    // The record reported when the settings give no campaign.
    static AttributionRecord Organic();

    // Starts once; false (and nothing stored later) when the database cannot be opened.
    bool Start(const AttributionConfig& config, AttributionCallback onChanged, double now,
               std::string* error);
    bool Started() const { return started; }

    void TrackEvent(const std::string& token);
    void TrackRevenueEvent(const std::string& token, double revenue, const std::string& currency);
    void TrackAdRevenue(std::string_view source, double revenue, std::string_view currency,
                        std::string_view network, std::string_view adUnit, std::string_view placement);
    // Answers through `answer` once the record is known (at once when it already is).
    void GetAttribution(AttributionCallback answer);

    // Delivers the record when its moment has come; called every frame with the driver's clock.
    void Update(double now);

private:
    void Deliver();

    AttributionConfig config;
    AttributionCallback onChanged;
    std::vector<AttributionCallback> pendingAnswers;
    AnalyticsStore store;
    // The ad-revenue record, filled in place for each one so its texts keep their capacity.
    AttributionRow adRevenue;
    bool started = false;
    bool known = false;
    double reportAt = 0;
};

} // namespace sdk
