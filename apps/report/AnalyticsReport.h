// The analytics report: the level funnel, ad events and revenue, play-session retention and the
// A/B groups, gathered from one or more installations' local analytics databases (read only).
#pragma once

#include <map>
#include <string>
#include <vector>

struct LevelRow {
    int level = 0;
    int starts = 0;
    int ends = 0;
    double levelTimeSum = 0;
    double frameTimeSum = 0;
};

struct GroupRow {
    int installations = 0;
    double revenue = 0;
    int levelEnds = 0;
};

struct AnalyticsReport {
    int installations = 0;
    std::vector<LevelRow> levels;
    // Count of each ad event (pk_ad_click, pk_revenue, ...) over all installations.
    std::map<std::string, int> adEvents;
    double revenue = 0;
    double attributedAdRevenue = 0;
    // sessionsAtLeast[n - 1]: installations that played at least n sessions.
    std::vector<int> sessionsAtLeast;
    // "test_group_0=LevelTable_V13_1" -> the installations in that group.
    std::map<std::string, GroupRow> groups;
    std::vector<std::string> problems;

    // Adds one installation's database; false (with the reason in problems) when it cannot be read.
    bool AddInstallation(const std::string& databasePath);
    std::string Text() const;
    // A page with everything inline (no network): tables and charts drawn as SVG.
    std::string Html() const;
};
