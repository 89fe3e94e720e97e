/*
 * Reads analytics databases one at a time through SQLite, adds each into running totals, then
 * renders those totals as plain text or as one HTML page. AddInstallation is the only writer: it
 * walks the events in order, then the revenue, session and group tables, and sums into the
 * report's members. Text and Html only read those members, so they show whatever has been added
 * when they are called. The helpers at the top wrap a prepared statement, format numbers, escape
 * markup and draw the bar charts that Html places in its page.
 */
#include "AnalyticsReport.h"

#include <algorithm>
#include <cstdio>
#include <sqlite3.h>
#include <sstream>

namespace {

// Owns one prepared statement from construction to destruction. Copying is deleted because two
// owners would finalise the same statement twice.
class Query {
public:
    // When the SQL does not compile, for example because a table is absent, SQLite leaves stmt
    // null. Ok then reports false and Next yields no rows, so a caller that can do without the
    // table needs no check of its own.
    Query(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr); }
    ~Query() { sqlite3_finalize(stmt); }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;
    bool Ok() const { return stmt != nullptr; }
    // Steps to the next row. The column getters below are meaningful only after this has returned
    // true.
    bool Next() { return stmt && sqlite3_step(stmt) == SQLITE_ROW; }
    // SQLite returns a null pointer for an SQL NULL, which std::string must not be built from, so
    // NULL becomes empty text. The bytes are copied because SQLite's pointer lasts only until the
    // next step or finalise.
    std::string Text(int c) const {
        const unsigned char* t = sqlite3_column_text(stmt, c);
        return t ? reinterpret_cast<const char*>(t) : "";
    }
    // An SQL NULL reads as 0 here, so an event without the parameter adds nothing to a sum.
    double Real(int c) const { return sqlite3_column_double(stmt, c); }
    int64_t Int(int c) const { return sqlite3_column_int64(stmt, c); }

private:
    sqlite3_stmt* stmt = nullptr;
};

// Formats with a fixed number of decimals: 2.5 with 2 digits gives "2.50". snprintf keeps the
// result within the buffer, cutting anything beyond 63 characters.
std::string Fixed(double v, int digits) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", digits, v);
    return text;
}

// Works a byte at a time, which leaves UTF-8 intact because the bytes of a multi-byte character
// never equal these ASCII ones.
std::string Escape(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '&')
            out += "&amp;";
        else if (c == '"')
            out += "&quot;";
        else
            out += c;
    }
    return out;
}

// One horizontal bar chart as inline SVG: a label, a bar and its value per row.
std::string BarChart(const std::string& id, const std::string& title,
                     const std::vector<std::pair<std::string, double>>& rows, int digits) {
    // The largest value sets the scale. Starting from 0 means rows that are all zero leave top at
    // 0, which the width calculation below must not divide by.
    double top = 0;
    for (const auto& row : rows) top = std::max(top, row.second);
    const int rowHeight = 24, labelWidth = 270, barWidth = 400;
    // Room for at least one row, so the "no data" text of an empty chart still fits: no rows gives
    // 54 pixels, three rows give 102.
    const int height = 30 + rowHeight * static_cast<int>(std::max<size_t>(rows.size(), 1));
    std::ostringstream svg;
    svg << "<figure><figcaption>" << Escape(title) << "</figcaption><svg id=\"" << id
        << "\" class=\"chart\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" << labelWidth + barWidth + 90
        << "\" height=\"" << height << "\">";
    int y = 10;
    for (const auto& [label, value] : rows) {
        // With a top of 10, a value of 4 gets a bar 160 wide, and its number is written at x = 270
        // + 160 + 6 = 436. The extra 90 in the SVG width leaves space for the number beside a full
        // bar.
        const double w = top > 0 ? value / top * barWidth : 0;
        // The page script written by Html finds bars by the class "bar" and sums their data-value,
        // so those two names must stay in step with it.
        svg << "<text x=\"0\" y=\"" << y + 16 << "\">" << Escape(label) << "</text>"
            << "<rect class=\"bar\" x=\"" << labelWidth << "\" y=\"" << y + 3 << "\" width=\"" << Fixed(w, 1)
            << "\" height=\"" << rowHeight - 6 << "\" data-value=\"" << Fixed(value, digits) << "\"></rect>"
            << "<text x=\"" << labelWidth + static_cast<int>(w) + 6 << "\" y=\"" << y + 16 << "\">"
            << Fixed(value, digits) << "</text>";
        y += rowHeight;
    }
    if (rows.empty()) svg << "<text x=\"0\" y=\"26\">no data</text>";
    svg << "</svg></figure>\n";
    return svg.str();
}

} // namespace

bool AnalyticsReport::AddInstallation(const std::string& databasePath) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(databasePath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // A failed open usually still yields a handle that holds the message and has to be closed.
        // It is null only when SQLite could not allocate one, and closing null does nothing.
        problems.push_back(databasePath + ": " + (db ? sqlite3_errmsg(db) : "cannot open"));
        sqlite3_close(db);
        return false;
    }
    // Each parameter is a row of its own in event_params, so the subqueries turn three of them
    // into columns 1 to 3, NULL where absent. The order by id matters: levels are worked out from
    // the sequence of events.
    Query events(
        db, "SELECT e.name, "
            "(SELECT real_value FROM event_params p WHERE p.event = e.id AND p.name = 'level_time'), "
            "(SELECT real_value FROM event_params p WHERE p.event = e.id AND p.name = 'avg_frame_time'), "
            "(SELECT real_value FROM event_params p WHERE p.event = e.id AND p.name = 'revenue') "
            "FROM events e ORDER BY e.id");
    // Opening does not read the file's contents, so a file that is no database, or lacks these
    // tables, first fails here. The message is read before the close because it belongs to the
    // connection.
    if (!events.Ok()) {
        problems.push_back(databasePath + ": not an analytics database (" + sqlite3_errmsg(db) + ")");
        sqlite3_close_v2(db);
        return false;
    }
    // Counted only after the events query has compiled, so a rejected database leaves every total
    // untouched and adds only its problem.
    ++installations;
    // Levels are completed in order, so a level is known by the number of level ends before it.
    int completed = 0;
    // Kept apart from the report's totals because the groups, read last, are credited with this
    // installation's share alone.
    double installationRevenue = 0;
    int installationEnds = 0;
    // Grows the table up to the index asked for, so row i always has level i. The reference holds
    // only until the next call that grows the vector.
    const auto level = [this](int index) -> LevelRow& {
        while (static_cast<int>(levels.size()) <= index) levels.push_back({static_cast<int>(levels.size())});
        return levels[static_cast<size_t>(index)];
    };
    // Start, start, end, start gives level 0 two starts and one end, and level 1 one start: a
    // retry stays on the same row until a level end moves completed on.
    while (events.Next()) {
        const std::string name = events.Text(0);
        if (name == "level_start") {
            ++level(completed).starts;
        } else if (name == "level_end") {
            // The row is taken before completed goes up, so the end and its times land on the
            // level just played.
            LevelRow& row = level(completed);
            ++row.ends;
            row.levelTimeSum += events.Real(1);
            row.frameTimeSum += events.Real(2);
            ++completed;
            ++installationEnds;
        } else if (name == "pk_revenue") {
            ++adEvents[name];
            revenue += events.Real(3);
            installationRevenue += events.Real(3);
        } else if (name == "pk_ad_click" || name == "pk_interstitial_not_ready" || name == "pk_error") {
            ++adEvents[name];
        }
    }
    // The sum over no rows is NULL in SQL; coalesce makes it 0. This total stays separate from the
    // revenue of the pk_revenue events, and the report shows both.
    Query adRevenue(db, "SELECT coalesce(sum(revenue), 0) FROM attribution WHERE kind = 'ad_revenue'");
    if (adRevenue.Next()) attributedAdRevenue += adRevenue.Real(0);

    Query sessions(db, "SELECT count(*) FROM sessions WHERE source = 'analytics'");
    const int played = sessions.Next() ? static_cast<int>(sessions.Int(0)) : 0;
    if (static_cast<int>(sessionsAtLeast.size()) < played)
        sessionsAtLeast.resize(static_cast<size_t>(played), 0);
    // Adds one to every threshold this installation reached. An installation with 3 sessions gives
    // 1, 1, 1; a second with 1 session makes it 2, 1, 1. The vector only grows, so earlier counts
    // survive.
    for (int n = 0; n < played; ++n) ++sessionsAtLeast[static_cast<size_t>(n)];

    // The latest value of each group property: the groups this installation plays.
    Query groupsQuery(db,
                      "SELECT key, value FROM user_properties u WHERE key LIKE 'test_group_%' AND rowid = "
                      "(SELECT max(rowid) FROM user_properties v WHERE v.key = u.key) ORDER BY key");
    while (groupsQuery.Next()) {
        // An installation in several groups adds its whole revenue and all its level ends to each
        // of them, so group figures can sum to more than the totals.
        GroupRow& group = groups[groupsQuery.Text(0) + "=" + groupsQuery.Text(1)];
        ++group.installations;
        group.revenue += installationRevenue;
        group.levelEnds += installationEnds;
    }
    // Closed once the queries above have finalised their statements.
    sqlite3_close_v2(db);
    // The Query objects are destroyed on return, after the close call. sqlite3_close_v2 allows
    // that by keeping the connection until its last statement is finalised; plain sqlite3_close
    // would refuse with SQLITE_BUSY.
    return true;
}

std::string AnalyticsReport::Text() const {
    std::ostringstream out;
    out << "installations: " << installations << "\n\nlevel funnel\n"
        << "level  starts  ends  avg level time (s)  avg frame time (ms)\n";
    for (const LevelRow& row : levels) {
        char line[160];
        // Levels count from 0 inside and from 1 in print. Averages are per level end, with "-"
        // where there is none to divide by. Frame times are scaled by 1000 for the ms column: a
        // sum of 0.05 over 3 ends prints 16.67. The strings behind c_str() live until the whole
        // call is done.
        std::snprintf(line, sizeof line, "%5d  %6d  %4d  %18s  %19s\n", row.level + 1, row.starts, row.ends,
                      row.ends ? Fixed(row.levelTimeSum / row.ends, 2).c_str() : "-",
                      row.ends ? Fixed(row.frameTimeSum / row.ends * 1000.0, 2).c_str() : "-");
        out << line;
    }
    out << "\nads\n";
    if (adEvents.empty()) out << "  no ad events\n";
    for (const auto& [name, count] : adEvents) out << "  " << name << ": " << count << "\n";
    out << "  revenue: " << Fixed(revenue, 4) << " (attribution ad revenue: " << Fixed(attributedAdRevenue, 4)
        << ")\n\nplay sessions\n";
    for (size_t n = 0; n < sessionsAtLeast.size(); ++n)
        out << "  at least " << n + 1 << ": " << sessionsAtLeast[n] << " installation(s)\n";
    out << "\nA/B groups\n";
    if (groups.empty()) out << "  none reported\n";
    for (const auto& [group, row] : groups)
        out << "  " << group << ": " << row.installations << " installation(s), " << row.levelEnds
            << " level end(s), revenue " << Fixed(row.revenue, 4) << "\n";
    for (const std::string& problem : problems) out << "problem: " << problem << "\n";
    return out.str();
}

std::string AnalyticsReport::Html() const {
    std::vector<std::pair<std::string, double>> starts, ends, retention, revenueByGroup, endsByGroup;
    for (const LevelRow& row : levels) {
        starts.emplace_back("level " + std::to_string(row.level + 1) + " starts", row.starts);
        ends.emplace_back("level " + std::to_string(row.level + 1) + " ends", row.ends);
    }
    // Interleaves the two lists so that each level's starts bar sits directly above its ends bar.
    std::vector<std::pair<std::string, double>> funnel;
    for (size_t i = 0; i < levels.size(); ++i) {
        funnel.push_back(starts[i]);
        funnel.push_back(ends[i]);
    }
    // Turns counts into percentages of all installations: 3 of 4 reaching the second session gives
    // 75. No installations gives 0 instead of a division by zero.
    for (size_t n = 0; n < sessionsAtLeast.size(); ++n)
        retention.emplace_back(">= " + std::to_string(n + 1) + " sessions",
                               installations ? 100.0 * sessionsAtLeast[n] / installations : 0);
    for (const auto& [group, row] : groups) {
        revenueByGroup.emplace_back(group, row.revenue);
        endsByGroup.emplace_back(group, row.installations ? double(row.levelEnds) / row.installations : 0);
    }
    std::ostringstream html;
    html << "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>ChainSlash "
            "analytics</title>\n"
         << "<style>body{font-family:sans-serif;margin:2em;color:#222}table{border-collapse:collapse}"
            "td,th{border:1px solid #bbb;padding:2px 8px;text-align:right}th{background:#eee}"
            ".bar{fill:#d9822b}.chart text{font-size:13px}figure{margin:1em 0}figcaption{font-weight:bold}"
            "</style></head>\n<body>\n<h1>ChainSlash analytics</h1>\n<p id=\"summary\">"
         << installations
         << " installation(s)</p>\n<h2>Level funnel</h2>\n<table id=\"funnel-table\"><tr><th>level"
         << "</th><th>starts</th><th>ends</th><th>avg level time (s)</th><th>avg frame time (ms)</th></tr>\n";
    for (const LevelRow& row : levels)
        html << "<tr><td>" << row.level + 1 << "</td><td>" << row.starts << "</td><td>" << row.ends
             << "</td><td>" << (row.ends ? Fixed(row.levelTimeSum / row.ends, 2) : "-") << "</td><td>"
             << (row.ends ? Fixed(row.frameTimeSum / row.ends * 1000.0, 2) : "-") << "</td></tr>\n";
    html << "</table>\n"
         << BarChart("funnel-chart", "Starts and ends per level", funnel, 0) << "<h2>Play sessions</h2>\n"
         << BarChart("retention-chart", "Installations with at least n play sessions (%)", retention, 1)
         << "<h2>Ads and revenue</h2>\n<p id=\"revenue\">revenue " << Fixed(revenue, 4)
         << ", attribution ad revenue " << Fixed(attributedAdRevenue, 4) << "; ad events:";
    if (adEvents.empty()) html << " none";
    // Names printed directly are escaped here; chart labels are passed raw because BarChart
    // escapes them, and doing both would show the entities.
    for (const auto& [name, count] : adEvents) html << " " << Escape(name) << " " << count;
    html << "</p>\n<h2>A/B groups</h2>\n"
         << BarChart("revenue-chart", "Revenue per A/B group", revenueByGroup, 4)
         << BarChart("group-levels-chart", "Level ends per installation, per A/B group", endsByGroup, 1)
         // Our own script only: totals the bars, so a page that loaded and ran is marked ready.
         << "<script>\n(function () {\n  var bars = document.querySelectorAll('rect.bar');\n"
            "  var total = 0;\n  for (var i = 0; i < bars.length; i++) total += "
            "Number(bars[i].dataset.value);\n"
            "  document.body.setAttribute('data-bars', String(bars.length));\n"
            "  document.body.setAttribute('data-ready', isFinite(total) ? 'yes' : 'no');\n})();\n</script>\n"
         << "</body></html>\n";
    return html.str();
}
