/*
 * Opens a SQLite file, prepares its insert statements once and reuses them for each row. Open
 * creates missing tables, prepares the statements and inserts a sessions row, whose id then marks
 * each event, property and attribution row. The local Statement class wraps one run of a prepared
 * statement and resets it at scope end, so the next run can bind afresh. An event goes in with its
 * parameters as one transaction; properties and attribution records are single inserts. While db
 * is null, the storing methods return false without logging.
 */
#include "sdk/AnalyticsStore.h"

#include "engine/core/Log.h"
#include "sdk/SqliteMemory.h"

#include <chrono>
#include <sqlite3.h>
#include <utility>

namespace sdk {
namespace {

// Here, in the file every program that stores analytics links, and ahead of every other static
// constructor: SQLite takes its allocator only before its first use.
struct SqliteMemoryInstaller {
    SqliteMemoryInstaller() { SqliteMemory::Install(); }
};
// Lower priorities run first, and 101 is the lowest number open to programs, as 0 to 100 are
// reserved for the implementation.
[[gnu::init_priority(101)]] const SqliteMemoryInstaller sqliteMemoryInstaller;

// Each CREATE has IF NOT EXISTS, so running this on an existing file leaves its rows alone. The
// index serves looking up parameters by their event.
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

// Binds one run of a kept prepared statement, and resets it when done. Texts are bound without a
// copy: they outlive the run, and every parameter is bound again before the next one.
class Statement {
public:
    // A null statement makes ok false from the start, so the binds and Run skip SQLite and report
    // failure.
    explicit Statement(sqlite3_stmt* kept) : stmt(kept), ok(kept != nullptr) {}
    ~Statement() {
        if (!stmt) return;
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // The first failed bind leaves ok false: later binds in the chain are skipped and Run returns
    // false without executing.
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
             sqlite3_bind_text(stmt, i, v.data(), static_cast<int>(v.size()), SQLITE_STATIC) == SQLITE_OK;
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

constexpr const char* INSERT_SESSION = "INSERT INTO sessions(source, started_us) VALUES(?1, ?2)";
constexpr const char* INSERT_EVENT = "INSERT INTO events(session, time_us, name) VALUES(?1, ?2, ?3)";
constexpr const char* INSERT_PARAM =
    "INSERT INTO event_params(event, position, name, kind, int_value, real_value, text_value) "
    "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)";
constexpr const char* INSERT_PROPERTY =
    "INSERT INTO user_properties(session, time_us, key, value) VALUES(?1, ?2, ?3, ?4)";
constexpr const char* INSERT_ATTRIBUTION =
    "INSERT INTO attribution(session, time_us, kind, token, revenue, currency, source, network, "
    "ad_unit, placement) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)";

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

// Wall-clock time, which can step back when the system clock is set; 1.5 seconds past the epoch
// gives 1500000.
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
        // SQLite usually hands back a connection even when opening fails; it carries the reason
        // and still has to be closed.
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
    // Prepared once: preparing again for every row allocated inside SQLite each time.
    const std::pair<sqlite3_stmt**, const char*> kept[] = {
        {&begin, "BEGIN"},
        {&commit, "COMMIT"},
        {&rollback, "ROLLBACK"},
        {&insertEvent, INSERT_EVENT},
        {&insertParam, INSERT_PARAM},
        {&insertProperty, INSERT_PROPERTY},
        {&insertAttribution, INSERT_ATTRIBUTION},
    };
    // The tables have to exist by now, because preparing an INSERT checks them. If one statement
    // fails, Close finalizes those already prepared; the rest are still null.
    for (const auto& [stmt, sql] : kept) {
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, stmt, nullptr) != SQLITE_OK) {
            if (error) *error = sqlite3_errmsg(db);
            Close();
            return false;
        }
    }
    sqlite3_stmt* insertSession = nullptr;
    bool inserted = sqlite3_prepare_v2(db, INSERT_SESSION, -1, &insertSession, nullptr) == SQLITE_OK;
    if (inserted) {
        // This scope ends before sqlite3_finalize, so the wrapper's reset never touches a
        // finalized statement.
        Statement insert(insertSession);
        inserted = insert.Bind(1, source).Bind(2, NowMicros()).Run();
    }
    sqlite3_finalize(insertSession);
    if (!inserted) {
        if (error) *error = sqlite3_errmsg(db);
        Close();
        return false;
    }
    // SQLite keeps this id per connection, so inserts by another connection to the same file
    // cannot alter it.
    session = sqlite3_last_insert_rowid(db);
    return true;
}

void AnalyticsStore::Close() {
    // Statements go before the connection, since sqlite3_close refuses while any are unfinalized.
    // Finalizing null does nothing, so Close may run twice or after a half-finished Open.
    for (sqlite3_stmt** stmt :
         {&begin, &commit, &rollback, &insertEvent, &insertParam, &insertProperty, &insertAttribution}) {
        sqlite3_finalize(*stmt);
        *stmt = nullptr;
    }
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
    if (!Statement(begin).Run()) {
        ReportFailure("an event");
        return false;
    }
    bool ok = Statement(insertEvent).Bind(1, session).Bind(2, NowMicros()).Bind(3, name).Run();
    // Read before the parameter inserts change it; after a failed insert the value goes unused,
    // because ok stops the loop.
    const int64_t eventId = sqlite3_last_insert_rowid(db);
    for (size_t i = 0; ok && i < params.size(); ++i) {
        const StoredParam& p = params[i];
        // Declared inside the loop so that each pass resets the shared statement before the next
        // one binds it.
        Statement row(insertParam);
        row.Bind(1, eventId)
            .Bind(2, static_cast<int64_t>(i))
            .Bind(3, p.name)
            .Bind(4, std::string_view(KindName(p.kind)));
        // With parameters 3 (Int) and "hard" (String), position 0 stores 3 in int_value and
        // position 1 stores "hard" in text_value; the other value columns are null.
        if (p.kind == StoredParam::Kind::Int)
            row.Bind(5, p.intValue).BindNull(6).BindNull(7);
        else if (p.kind == StoredParam::Kind::Float)
            row.BindNull(5).Bind(6, p.floatValue).BindNull(7);
        else
            row.BindNull(5).BindNull(6).Bind(7, p.stringValue);
        ok = row.Run();
    }
    if (ok && Statement(commit).Run()) return true;
    // Logged before the rollback, because a successful rollback would replace SQLite's error text.
    ReportFailure("an event");
    // Without this a failed insert would leave the transaction open and the next BEGIN would fail.
    Statement(rollback).Run();
    return false;
}

bool AnalyticsStore::SetUserProperty(std::string_view key, std::string_view value) {
    if (!db) return false;
    // Adds a row each time rather than replacing the key's earlier one, so the table keeps the
    // history of values.
    const bool ok =
        Statement(insertProperty).Bind(1, session).Bind(2, NowMicros()).Bind(3, key).Bind(4, value).Run();
    if (!ok) ReportFailure("a user property");
    return ok;
}

bool AnalyticsStore::AddAttribution(const AttributionRow& row) {
    if (!db) return false;
    Statement insert(insertAttribution);
    insert.Bind(1, session).Bind(2, NowMicros()).Bind(3, row.kind).Bind(4, row.token);
    // An absent revenue is stored as NULL, which keeps it distinct from a revenue of 0.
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
