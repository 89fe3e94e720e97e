/*
 * Turns the level bot's log text into per-level statistics and renders them as a Markdown table
 * and an SVG chart. ParseBotOutput makes one list of runs per game, Aggregate folds the lists of
 * all seeds into one LevelStats per catalogue entry, and Markdown and Svg both draw from that same
 * vector. Nothing here touches files or keeps state between calls, so the caller does the reading
 * and writing. The seed count in ReportInfo has to match the number of games behind the
 * statistics, because rates are taken over seeds and not over the runs that reached a level.
 */
#include "BalanceReport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace balance {
namespace {

// The format must take exactly one double. Results longer than 63 characters are cut off, since
// snprintf never writes past the buffer.
std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Works in a single pass over the input, so the ampersand of an entity just written is not escaped
// again: "a<b" becomes "a&lt;b".
std::string Escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// A round step for about `ticks` gridlines up to `top`.
double NiceStep(double top, int ticks) {
    // The floor of 1e-9 keeps log10 away from zero when the axis is empty.
    const double raw = std::max(top, 1e-9) / ticks;
    // For top 63 and 4 ticks, raw is 15.75 and magnitude is 10; the loop rejects 10 and returns
    // 20, which gives gridlines at 0, 20, 40 and 60.
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (raw <= m * magnitude) return m * magnitude;
    // Reached just when rounding in log10 or pow leaves raw slightly above ten times the
    // magnitude.
    return 10 * magnitude;
}

} // namespace

// Runs come back in the order of their lines. The caller may pass output that is still growing,
// because a line that is cut short does not match yet.
std::vector<LevelRun> ParseBotOutput(std::string_view output) {
    std::vector<LevelRun> runs;
    std::istringstream in{std::string(output)};
    for (std::string line; std::getline(in, line);) {
        LevelRun r;
        int consumed = 0;
        // sscanf already returns 3 once the last number is read, and %n is not part of that count.
        // Checking consumed as well demands the closing word "slashes"; without it, "with 1" from
        // a half-received "with 12 slashes" would pass as a finished line.
        if (std::sscanf(line.c_str(), "bot: level %d completed in %lf s of game time with %d slashes%n",
                        &r.levelIndex, &r.seconds, &r.slashes, &consumed) == 3 &&
            consumed > 0) {
            r.completed = true;
            runs.push_back(r);
        } else if (std::sscanf(
                       line.c_str(),
                       "bot: level %d FAILED: not completed after %lf s of game time and %d slashes%n",
                       &r.levelIndex, &r.seconds, &r.slashes, &consumed) == 3 &&
                   consumed > 0) {
            // The run keeps completed at its default of false, while its seconds and slashes hold
            // the values at the point of failure.
            runs.push_back(r);
        }
    }
    return runs;
}

// The result has one entry per path, in catalogue order, including levels that no run reached. The
// order of the seed lists does not affect the counts or the extremes.
std::vector<LevelStats> Aggregate(const std::vector<std::string>& levelPaths,
                                  const std::vector<std::vector<LevelRun>>& runs) {
    const int count = static_cast<int>(levelPaths.size());
    std::vector<LevelStats> levels(levelPaths.size());
    for (int i = 0; i < count; ++i) levels[i].path = levelPaths[i];
    // Leaves before the modulo below, which would otherwise divide by zero.
    if (count == 0) return levels;
    for (const auto& seedRuns : runs) {
        for (const LevelRun& r : seedRuns) {
            // A negative index would stay negative after the modulo and point in front of the
            // vector.
            if (r.levelIndex < 0) continue;
            // Indices past the end wrap round to the start: with 10 levels, index 12 is counted
            // for entry 2.
            LevelStats& l = levels[r.levelIndex % count];
            ++l.played;
            // A failed run counts as played but stays out of the slash and time figures.
            if (!r.completed) continue;
            // The first completed run has to set both extremes, as a minimum that started from 0
            // would never rise. Runs with 5, 3 and 8 slashes give 3 and 8, with a sum of 16 and a
            // mean of 5.33. The test depends on completed being raised afterwards.
            if (l.completed == 0) {
                l.minSlashes = l.maxSlashes = r.slashes;
            } else {
                l.minSlashes = std::min(l.minSlashes, r.slashes);
                l.maxSlashes = std::max(l.maxSlashes, r.slashes);
            }
            ++l.completed;
            // Running sums first; divided below.
            l.meanSlashes += r.slashes;
            l.meanSeconds += r.seconds;
            l.maxSeconds = std::max(l.maxSeconds, r.seconds);
        }
    }
    for (LevelStats& l : levels) {
        if (l.completed == 0) continue;
        l.meanSlashes /= l.completed;
        l.meanSeconds /= l.completed;
    }
    return levels;
}

// Divides by all seeds, not by the runs that got this far: 3 completions among 4 plays with 10
// seeds give 0.3. A seed count of zero gives 0.
double CompletionRate(const LevelStats& level, int seeds) {
    return seeds > 0 ? double(level.completed) / seeds : 0.0;
}

// A path without a slash is returned whole, and one that ends in a slash gives an empty name.
std::string ShortName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Markdown(const ReportInfo& info, const std::vector<LevelStats>& levels,
                     const std::string& chartFile) {
    std::ostringstream out;
    int completedAll = 0;
    // A level counts here when its completions equal the seed count exactly.
    for (const LevelStats& l : levels) completedAll += l.completed == info.seeds ? 1 : 0;
    out << "# Balance report: " << info.catalogue << "\n\n";
    out << "The level bot played every level of the catalogue once for each of " << info.seeds
        << " seeds (1 to " << info.seeds << "). " << completedAll << " of " << levels.size()
        << " levels were completed for every seed. "
        << "Slashes and game time are over the completed runs; a level counts as failed when it is not "
           "completed "
           "within "
        << Format("%.0f", info.timeLimit)
        << " s of game time, and a run stops at its first failed level.\n\n";
    // An empty chart name leaves the picture out of the report.
    if (!chartFile.empty()) out << "![Difficulty curve of " << info.catalogue << "](" << chartFile << ")\n\n";
    out << "| # | level | completed | rate | slashes (mean) | slashes (min-max) | game time s (mean) | game "
           "time s "
           "(max) |\n";
    out << "|---:|---|---:|---:|---:|---:|---:|---:|\n";
    for (size_t i = 0; i < levels.size(); ++i) {
        const LevelStats& l = levels[i];
        out << "| " << i + 1 << " | " << ShortName(l.path) << " | " << l.completed << " / " << info.seeds;
        // Shows how many seeds stopped before this level, so a low rate caused by earlier failures
        // can be told from a hard level.
        if (l.played < info.seeds) out << " (" << info.seeds - l.played << " not reached)";
        out << " | " << Format("%.0f%%", 100 * CompletionRate(l, info.seeds)) << " | ";
        // Without a completed run the means and extremes are mere zeros, so four dashes fill the
        // remaining cells and the row keeps its eight columns.
        if (l.completed > 0)
            out << Format("%.1f", l.meanSlashes) << " | " << l.minSlashes << "-" << l.maxSlashes << " | "
                << Format("%.1f", l.meanSeconds) << " | " << Format("%.1f", l.maxSeconds) << " |\n";
        else
            out << "- | - | - | - |\n";
    }
    if (!info.failures.empty()) {
        out << "\nRuns that failed:\n\n";
        for (const std::string& f : info.failures) out << "- " << f << "\n";
    }
    return out.str();
}

// Stacks three panels that share one column per level, so a level's rate, slashes and time line up
// vertically.
std::string Svg(const ReportInfo& info, const std::vector<LevelStats>& levels) {
    // At least one column, so an empty list neither divides by zero nor gives a chart without
    // width.
    const int n = std::max<int>(1, static_cast<int>(levels.size()));
    const double left = 70, right = 20, top = 70, panelHeight = 150, gap = 45;
    // Columns share 640 units until they would get narrower than 28; after that the chart grows.
    // 10 levels get 64 each, while 40 levels get 28 each and a total width of 1210.
    const double column = std::max(28.0, 640.0 / n);
    const double width = left + right + column * n;
    const double height = top + 3 * panelHeight + 2 * gap + 45;
    std::ostringstream out;
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << height
        << "\" viewBox=\"0 0 " << width << " " << height
        << "\" font-family=\"sans-serif\" font-size=\"12\">\n";
    out << "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    out << "<text x=\"" << left << "\" y=\"24\" font-size=\"16\" font-weight=\"bold\">"
        << Escape(info.catalogue) << ": bot over " << info.seeds << " seeds, level by level</text>\n";

    // Starting at 1 keeps the slash axis from having zero height, and starting at the time limit
    // keeps the limit line inside the time panel even when all runs were quick.
    double maxSlashes = 1, maxSeconds = info.timeLimit;
    for (const LevelStats& l : levels) {
        maxSlashes = std::max<double>(maxSlashes, l.maxSlashes);
        maxSeconds = std::max(maxSeconds, l.maxSeconds);
    }
    struct Panel {
        const char* title;
        const char* unit;
        const char* kind;
        const char* colour;
        double top;
    };
    const Panel panels[] = {
        {"completion rate", "%", "rate", "#3b8f4f", 100},
        {"slashes (mean, bar: min-max)", "", "slashes", "#c0622b", maxSlashes * 1.1},
        {"game time in s (mean, bar: max)", "s", "seconds", "#3a63b8", maxSeconds * 1.05},
    };
    for (int p = 0; p < 3; ++p) {
        const Panel& panel = panels[p];
        // The panels start at 70, 265 and 460.
        const double y0 = top + p * (panelHeight + gap);
        const double base = y0 + panelHeight;
        // SVG's y axis points down, so values are subtracted from the base line. A rate of 75 in
        // the first panel lands at 220 - 150 * 0.75 = 107.5. Values outside the axis are held at
        // its edges.
        auto Y = [&](double v) { return base - panelHeight * std::clamp(v / panel.top, 0.0, 1.0); };
        out << "<text x=\"" << left << "\" y=\"" << y0 - 8 << "\" font-weight=\"bold\">" << panel.title
            << "</text>\n";
        const double step = p == 0 ? 25 : NiceStep(panel.top, 4);
        // The small margin keeps the topmost gridline when repeated adding lands a hair above the
        // axis end.
        for (double v = 0; v <= panel.top + 1e-9; v += step) {
            out << "<line x1=\"" << left << "\" x2=\"" << width - right << "\" y1=\"" << Y(v) << "\" y2=\""
                << Y(v) << "\" stroke=\"#dddddd\"/>\n";
            // Steps below 1 need a decimal, or labels such as 0.5 would be rounded to whole
            // numbers.
            out << "<text x=\"" << left - 6 << "\" y=\"" << Y(v) + 4 << "\" text-anchor=\"end\">"
                << Format(step < 1 ? "%.1f" : "%.0f", v) << panel.unit << "</text>\n";
        }
        if (p == 2) {
            out << "<line class=\"limit\" x1=\"" << left << "\" x2=\"" << width - right << "\" y1=\""
                << Y(info.timeLimit) << "\" y2=\"" << Y(info.timeLimit)
                << "\" stroke=\"#b22222\" stroke-dasharray=\"6 4\"/>\n";
            out << "<text x=\"" << width - right << "\" y=\"" << Y(info.timeLimit) - 4
                << "\" text-anchor=\"end\" fill=\"#b22222\">limit " << Format("%.0f", info.timeLimit)
                << " s</text>\n";
        }
        std::string line;
        for (size_t i = 0; i < levels.size(); ++i) {
            const LevelStats& l = levels[i];
            const double x = left + column * i;
            const double centre = x + column / 2;
            const double barWidth = column * 0.6;
            if (p == 0) {
                const double rate = 100 * CompletionRate(l, info.seeds);
                // Anything short of every seed stands out.
                const char* colour = l.completed == info.seeds ? panel.colour : "#d9a300";
                out << "<rect class=\"rate\" data-level=\"" << i + 1 << "\" x=\"" << centre - barWidth / 2
                    << "\" y=\"" << Y(rate) << "\" width=\"" << barWidth << "\" height=\"" << base - Y(rate)
                    << "\" fill=\"" << (l.completed == 0 ? "#b22222" : colour) << "\"/>\n";
                // The rate panel has bars alone; line stays empty, so no curve is drawn for it.
                continue;
            }
            // A level nobody completed gets no mark, and the curve joins its neighbours directly.
            if (l.completed == 0) continue;
            const double mean = p == 1 ? l.meanSlashes : l.meanSeconds;
            // LevelStats keeps no shortest time, so the time bar starts at zero.
            const double low = p == 1 ? l.minSlashes : 0;
            const double high = p == 1 ? l.maxSlashes : l.maxSeconds;
            out << "<line class=\"range\" x1=\"" << centre << "\" x2=\"" << centre << "\" y1=\"" << Y(low)
                << "\" y2=\"" << Y(high) << "\" stroke=\"" << panel.colour
                << "\" stroke-opacity=\"0.35\" stroke-width=\"" << barWidth << "\"/>\n";
            out << "<circle class=\"" << panel.kind << "\" data-level=\"" << i + 1 << "\" cx=\"" << centre
                << "\" cy=\"" << Y(mean) << "\" r=\"4\" fill=\"" << panel.colour << "\"/>\n";
            // The first point moves the pen and later ones draw to it, as in "M102.0 320.5 L166.0
            // 300.0".
            line += (line.empty() ? "M" : " L") + Format("%.1f", centre) + " " + Format("%.1f", Y(mean));
        }
        if (!line.empty())
            out << "<path d=\"" << line << "\" fill=\"none\" stroke=\"" << panel.colour
                << "\" stroke-width=\"2\"/>\n";
        out << "<line x1=\"" << left << "\" x2=\"" << width - right << "\" y1=\"" << base << "\" y2=\""
            << base << "\" stroke=\"#555555\"/>\n";
    }
    const double labels = top + 3 * panelHeight + 2 * gap + 18;
    for (size_t i = 0; i < levels.size(); ++i)
        out << "<text x=\"" << left + column * (i + 0.5) << "\" y=\"" << labels
            << "\" text-anchor=\"middle\">" << i + 1 << "</text>\n";
    out << "<text x=\"" << left + column * n / 2 << "\" y=\"" << labels + 20
        << "\" text-anchor=\"middle\">level (catalogue order)</text>\n";
    out << "</svg>\n";
    return out.str();
}

} // namespace balance
