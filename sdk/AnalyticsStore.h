// The local database behind the analytics and attribution stand-ins: one SQLite file in the user
// data folder holding sessions, events with typed parameters, user properties and attribution
// records. Every statement binds its values; no text from outside is ever spliced into SQL.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace sdk {

struct StoredParam {
    enum class Kind { Int, Float, String };
    std::string name;
    Kind kind = Kind::String;
    int64_t intValue = 0;
    double floatValue = 0;
    std::string stringValue;
};

// One row of the attribution table: a token event, a purchase or an ad-revenue record.
struct AttributionRow {
    std::string kind;
    std::string token;
    std::optional<double> revenue;
    std::string currency;
    std::string source;
    std::string network;
    std::string adUnit;
    std::string placement;
};

class AnalyticsStore {
public:
    static constexpr const char* FILE_NAME = "analytics.db";

    AnalyticsStore() = default;
    ~AnalyticsStore();
    AnalyticsStore(const AnalyticsStore&) = delete;
    AnalyticsStore& operator=(const AnalyticsStore&) = delete;

    // Opens or creates the database with its tables and begins a session of `source` ("analytics" or
    // "attribution"); false with the reason in `error`. Any thread, but one thread at a time.
    bool Open(const std::string& path, std::string_view source, std::string* error);
    void Close();
    bool IsOpen() const { return db != nullptr; }
    int64_t Session() const { return session; }

    // Each false (with the reason logged once per kind of failure) when the row could not be stored.
    bool AddEvent(std::string_view name, const std::vector<StoredParam>& params);
    bool SetUserProperty(std::string_view key, std::string_view value);
    bool AddAttribution(const AttributionRow& row);

    // Microseconds since 1970 UTC; the time stamp of every row.
    static int64_t NowMicros();

private:
    bool Exec(const char* sql, std::string* error);
    void ReportFailure(std::string_view what);

    sqlite3* db = nullptr;
    // The statements of every row, prepared at Open.
    sqlite3_stmt* begin = nullptr;
    sqlite3_stmt* commit = nullptr;
    sqlite3_stmt* rollback = nullptr;
    sqlite3_stmt* insertEvent = nullptr;
    sqlite3_stmt* insertParam = nullptr;
    sqlite3_stmt* insertProperty = nullptr;
    sqlite3_stmt* insertAttribution = nullptr;
    int64_t session = 0;
    // Failures already logged, so a full disk does not flood the log every frame.
    bool failureReported = false;
};

} // namespace sdk
