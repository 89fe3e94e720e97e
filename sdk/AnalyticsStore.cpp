#include "sdk/AnalyticsStore.h"

#include "engine/core/Log.h"

#include <chrono>
#include <sqlite3.h>

namespace sdk {
namespace {

constexpr const char* SCHEMA = R"(
CREATE TABLE IF NOT EXISTS sessions(
  id INTEGER PRIMARY KEY, source TEXT NOT NULL, started_us INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS events(
  id INTEGER PRIMARY KEY, session INTEGER NOT NULL, time_us INTEGER NOT NULL, name TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS event_params(
  event INTEGER NOT NULL, position INTEGER NOT NULL, name TEXT NOT NULL, kind TEXT NOT NULL,
  int_value INTEGER, real_value REAL, text_value TEXT);
CREATE TABLE IF NOT EXISTS user_properties(
  session INTEGER NOT NULL, time_us INTEGER NOT NULL, key TEXT NOT NULL, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS attribution(
  id INTEGER PRIMARY KEY, session INTEGER NOT NULL, time_us INTEGER NOT NULL, kind TEXT NOT NULL,
  token TEXT NOT NULL, revenue REAL, currency TEXT NOT NULL, source TEXT NOT NULL,
  network TEXT NOT NULL, ad_unit TEXT NOT NULL, placement TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS event_params_event ON event_params(event);
)";

// A prepared statement that finalises itself.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) {
        ok = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK;
    }
    ~Statement() { sqlite3_finalize(stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& Bind(int i, int64_t v) {
        ok = ok && sqlite3_bind_int64(stmt, i, v) == SQLITE_OK;
        return *this;
    }
    Statement& Bind(int i, double v) {
        ok = ok && sqlite3_bind_double(stmt, i, v) == SQLITE_OK;
        return *this;
    }
    Statement& Bind(int i, std::string_view v) {
        ok = ok &&
             sqlite3_bind_text(stmt, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT) == SQLITE_OK;
        return *this;
    }
    Statement& BindNull(int i) {
        ok = ok && sqlite3_bind_null(stmt, i) == SQLITE_OK;
        return *this;
    }
    bool Run() { return ok && sqlite3_step(stmt) == SQLITE_DONE; }

private:
    sqlite3_stmt* stmt = nullptr;
    bool ok = false;
};

const char* KindName(StoredParam::Kind kind) {
    switch (kind) {
    case StoredParam::Kind::Int:
        return "int";
    case StoredParam::Kind::Float:
        return "float";
    case StoredParam::Kind::String:
        return "string";
    }
    return "string";
}

} // namespace

AnalyticsStore::~AnalyticsStore() {
    Close();
}

int64_t AnalyticsStore::NowMicros() {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

bool AnalyticsStore::Exec(const char* sql, std::string* error) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
    if (error) *error = message ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    return false;
}

bool AnalyticsStore::Open(const std::string& path, std::string_view source, std::string* error) {
    Close();
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        if (error) *error = db ? sqlite3_errmsg(db) : "out of memory";
        Close();
        return false;
    }
    // The analytics and attribution connections share the file; a short wait beats a lost row.
    sqlite3_busy_timeout(db, 2000);
    // Rows are appended and rarely read back in play: a small page cache keeps the store's
    // memory flat over a long session.
    if (!Exec("PRAGMA cache_size = -128", error)) {
        Close();
        return false;
    }
    if (!Exec(SCHEMA, error)) {
        Close();
        return false;
    }
    Statement insert(db, "INSERT INTO sessions(source, started_us) VALUES(?1, ?2)");
    if (!insert.Bind(1, source).Bind(2, NowMicros()).Run()) {
        if (error) *error = sqlite3_errmsg(db);
        Close();
        return false;
    }
    session = sqlite3_last_insert_rowid(db);
    return true;
}

void AnalyticsStore::Close() {
    if (db) sqlite3_close(db);
    db = nullptr;
    session = 0;
}

void AnalyticsStore::ReportFailure(std::string_view what) {
    if (failureReported) return;
    failureReported = true;
    engine::Log::Warning("Analytics store: could not store " + std::string(what) + ": " +
                         (db ? sqlite3_errmsg(db) : "not open"));
}

bool AnalyticsStore::AddEvent(std::string_view name, const std::vector<StoredParam>& params) {
    if (!db) return false;
    // One transaction per event: its parameters are never stored without it, nor it without them.
    if (!Exec("BEGIN", nullptr)) {
        ReportFailure("an event");
        return false;
    }
    bool ok = Statement(db, "INSERT INTO events(session, time_us, name) VALUES(?1, ?2, ?3)")
                  .Bind(1, session)
                  .Bind(2, NowMicros())
                  .Bind(3, name)
                  .Run();
    const int64_t eventId = sqlite3_last_insert_rowid(db);
    for (size_t i = 0; ok && i < params.size(); ++i) {
        const StoredParam& p = params[i];
        Statement row(
            db, "INSERT INTO event_params(event, position, name, kind, int_value, real_value, text_value) "
                "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)");
        row.Bind(1, eventId)
            .Bind(2, static_cast<int64_t>(i))
            .Bind(3, p.name)
            .Bind(4, std::string_view(KindName(p.kind)));
        if (p.kind == StoredParam::Kind::Int)
            row.Bind(5, p.intValue).BindNull(6).BindNull(7);
        else if (p.kind == StoredParam::Kind::Float)
            row.BindNull(5).Bind(6, p.floatValue).BindNull(7);
        else
            row.BindNull(5).BindNull(6).Bind(7, p.stringValue);
        ok = row.Run();
    }
    if (ok && Exec("COMMIT", nullptr)) return true;
    ReportFailure("an event");
    Exec("ROLLBACK", nullptr);
    return false;
}

bool AnalyticsStore::SetUserProperty(std::string_view key, std::string_view value) {
    if (!db) return false;
    const bool ok =
        Statement(db, "INSERT INTO user_properties(session, time_us, key, value) VALUES(?1, ?2, ?3, ?4)")
            .Bind(1, session)
            .Bind(2, NowMicros())
            .Bind(3, key)
            .Bind(4, value)
            .Run();
    if (!ok) ReportFailure("a user property");
    return ok;
}

bool AnalyticsStore::AddAttribution(const AttributionRow& row) {
    if (!db) return false;
    Statement insert(
        db, "INSERT INTO attribution(session, time_us, kind, token, revenue, currency, source, network, "
            "ad_unit, placement) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
    insert.Bind(1, session).Bind(2, NowMicros()).Bind(3, row.kind).Bind(4, row.token);
    if (row.revenue)
        insert.Bind(5, *row.revenue);
    else
        insert.BindNull(5);
    insert.Bind(6, row.currency)
        .Bind(7, row.source)
        .Bind(8, row.network)
        .Bind(9, row.adUnit)
        .Bind(10, row.placement);
    const bool ok = insert.Run();
    if (!ok) ReportFailure("an attribution record");
    return ok;
}

} // namespace sdk
