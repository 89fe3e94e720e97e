/*
 * Passes events and user properties on to an AnalyticsStore, which CheckAndFixDependencies has to
 * open first; until then they are dropped.
 */
#include "sdk/AnalyticsBackend.h"

namespace sdk {

AnalyticsBackend::Status AnalyticsBackend::CheckAndFixDependencies() {
    if (store.Open(databasePath, "analytics", &failureReason)) return Status::Available;
    // Open has just written its reason here; the path goes in front of it.
    failureReason = databasePath + ": " + failureReason;
    return Status::UnavailableOther;
}

const char* AnalyticsBackend::StatusName(Status status) {
    return status == Status::Available ? "available" : "unavailable_other";
}

void AnalyticsBackend::LogEvent(std::string_view name, const std::vector<StoredParam>& params) {
    store.AddEvent(name, params);
}

void AnalyticsBackend::SetUserProperty(std::string_view key, std::string_view value) {
    store.SetUserProperty(key, value);
}

} // namespace sdk
