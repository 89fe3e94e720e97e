// Stand-in for the analytics and crash-reporting SDK: a dependency check that may run on any
// thread, then events with typed parameters and user properties stored in the local database.
// A dummy back end is never checked and stores nothing.
#pragma once

#include "sdk/AnalyticsStore.h"

#include <string>
#include <string_view>
#include <vector>

namespace sdk {

class AnalyticsBackend {
public:
    enum class Status { Available, UnavailableOther };

    // The back end's predefined names.
    static constexpr const char* EVENT_APP_OPEN = "app_open";
    static constexpr const char* EVENT_LEVEL_START = "level_start";
    static constexpr const char* EVENT_LEVEL_END = "level_end";
    static constexpr const char* PARAM_INDEX = "index";
    static constexpr const char* PARAM_LEVEL_NAME = "level_name";

    explicit AnalyticsBackend(std::string databasePath) : databasePath(std::move(databasePath)) {}

    // Opens the database; called once, from the worker thread that owns the check. The reason of an
    // unavailable status is kept in FailureReason for the caller to log on its own thread.
    Status CheckAndFixDependencies();
    static const char* StatusName(Status status);
    const std::string& FailureReason() const { return failureReason; }

    // Main thread, after the check reported Available.
    void LogEvent(std::string_view name, const std::vector<StoredParam>& params);
    void SetUserProperty(std::string_view key, std::string_view value);
    const AnalyticsStore& Store() const { return store; }

private:
    std::string databasePath;
    std::string failureReason;
    AnalyticsStore store;
};

} // namespace sdk
