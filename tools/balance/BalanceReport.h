// The balance report: what the level bot did on each level of a catalogue over many seeds, as a
// Markdown table and an SVG chart of completion rate, slashes and game time, so a level maker sees
// the difficulty curve at a glance. chainslash-balance runs the games; this part reads and writes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace balance {

// One level as one bot run played it ("bot: level 3 completed in 4.20 s of game time with 5 slashes").
struct LevelRun {
    // The game's level count, which runs on past the catalogue's end.
    int levelIndex = 0;
    bool completed = false;
    double seconds = 0;
    int slashes = 0;
};

// The bot's per-level lines in a game's output; other lines are skipped.
std::vector<LevelRun> ParseBotOutput(std::string_view output);

struct LevelStats {
    // Catalogue entry, e.g. "Levels/V14_1/Level03".
    std::string path;
    // Seeds whose run reached the level, and those that completed it.
    int played = 0;
    int completed = 0;
    // Over the completed runs; 0 when there are none.
    double meanSlashes = 0;
    int minSlashes = 0;
    int maxSlashes = 0;
    double meanSeconds = 0;
    double maxSeconds = 0;
};

// Per catalogue entry over `runs` (one list per seed, as parsed). A run that stopped early (a level
// failed, the game crashed) leaves the levels after it unplayed for that seed.
std::vector<LevelStats> Aggregate(const std::vector<std::string>& levelPaths,
                                  const std::vector<std::vector<LevelRun>>& runs);

struct ReportInfo {
    std::string catalogue;
    int seeds = 0;
    // The game's limit for one level, drawn on the time chart.
    double timeLimit = 60;
    // Games that exited with a failure or could not run, with what they said last.
    std::vector<std::string> failures;
};

// Completed runs over all seeds, as a share (0..1); a level no seed reached counts as never completed.
double CompletionRate(const LevelStats& level, int seeds);

std::string Markdown(const ReportInfo& info, const std::vector<LevelStats>& levels,
                     const std::string& chartFile);
std::string Svg(const ReportInfo& info, const std::vector<LevelStats>& levels);

// "Levels/V14_1/Level03" -> "Level03".
std::string ShortName(const std::string& path);

} // namespace balance
