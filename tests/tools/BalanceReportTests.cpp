// The balance report: reading the bot's lines, per-level figures over seeds, the table and the chart,
// and the command running games in parallel.
#include "BalanceReport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <sys/wait.h>
#include <vector>

#ifndef BALANCE_EXE
#error "BALANCE_EXE must name the chainslash-balance executable"
#endif

namespace fs = std::filesystem;

namespace balance {
namespace {

// Checks the balance report twice over: by calling ParseBotOutput, Aggregate, Markdown and Svg
// directly, and by running the built command through the shell. LEVELS and RUNS feed the
// aggregate, table and chart tests, so a changed figure there changes the expected values in all
// three. The command tests put a small shell script in the place of the game, so its lines and
// exit status are known for each seed, and then read back the exit status, the captured output and
// the written files.
LevelRun Done(int index, double seconds, int slashes) {
    return LevelRun{index, true, seconds, slashes};
}
LevelRun Failed(int index, double seconds, int slashes) {
    return LevelRun{index, false, seconds, slashes};
}

TEST(BalanceReport, BotLines_AreRead_OtherLinesSkipped) {
    struct Case {
        const char* line;
        bool read;
        LevelRun run;
    };
    // The refused lines each miss something a result needs: a summary has no level number, "x" is
    // not a number, one lacks the slash count, and the last does not begin with "bot:".
    const Case cases[] = {
        {"bot: level 3 completed in 4.25 s of game time with 5 slashes (down left)", true, Done(3, 4.25, 5)},
        {"bot: level 12 FAILED: not completed after 60.02 s of game time and 31 slashes (up)", true,
         Failed(12, 60.02, 31)},
        {"bot: 3 level(s) completed", false, {}},
        {"bot: level x completed in 1 s of game time with 2 slashes", false, {}},
        {"bot: level 1 completed in 1.00 s of game time", false, {}},
        {"  level 0 completed at frame 120 after 2.00 s", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The extra first line is noise the parser has to skip, so a count of one also shows that
        // it produced no run of its own.
        const auto runs = ParseBotOutput(std::string("chainslash: starting\n") + c.line + "\n");
        ASSERT_EQ(runs.size(), c.read ? 1u : 0u);
        // For a skipped line the vector is empty, and runs[0] below would read past its end.
        if (!c.read) continue;
        EXPECT_EQ(runs[0].levelIndex, c.run.levelIndex);
        EXPECT_EQ(runs[0].completed, c.run.completed);
        EXPECT_DOUBLE_EQ(runs[0].seconds, c.run.seconds);
        EXPECT_EQ(runs[0].slashes, c.run.slashes);
    }
}

// Three seeds over three levels: one plays everything, one fails the second level (so never reaches
// the third), one started from a stored count past the catalogue's end.
const std::vector<std::string> LEVELS = {"Levels/C/Level01", "Levels/C/Level02", "Levels/C/Level03"};
// One inner list per seed. The index is a running count that wraps over the three levels, so 3, 4
// and 5 in the last list count for Level01, Level02 and Level03 again.
const std::vector<std::vector<LevelRun>> RUNS = {
    {Done(0, 2, 3), Done(1, 10, 8), Done(2, 20, 12)},
    {Done(0, 4, 5), Failed(1, 60.5, 30)},
    {Done(3, 3, 4), Done(4, 14, 10), Done(5, 30, 16)},
};

TEST(BalanceReport, Aggregate_CountsSeedsPerLevel_AndAveragesCompletedRunsOnly) {
    const auto levels = Aggregate(LEVELS, RUNS);
    // Fatal on purpose: the loop below indexes three entries.
    ASSERT_EQ(levels.size(), 3u);
    struct Expected {
        int played, completed, minSlashes, maxSlashes;
        double meanSlashes, meanSeconds, maxSeconds;
    };
    // Level02 was played by three seeds and completed by two, in 10 and 14 s, so the mean is 12
    // and the maximum 14; the failed 60.5 s and 30 slashes enter neither. Level03 was reached by
    // two seeds only: 12 and 16 slashes give 14, 20 and 30 s give 25.
    const Expected expected[] = {
        {3, 3, 3, 5, 4, 3, 4},
        {3, 2, 8, 10, 9, 12, 14},
        {2, 2, 12, 16, 14, 25, 30},
    };
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(LEVELS[i]);
        EXPECT_EQ(levels[i].path, LEVELS[i]);
        EXPECT_EQ(levels[i].played, expected[i].played);
        EXPECT_EQ(levels[i].completed, expected[i].completed);
        EXPECT_EQ(levels[i].minSlashes, expected[i].minSlashes);
        EXPECT_EQ(levels[i].maxSlashes, expected[i].maxSlashes);
        EXPECT_DOUBLE_EQ(levels[i].meanSlashes, expected[i].meanSlashes);
        EXPECT_DOUBLE_EQ(levels[i].meanSeconds, expected[i].meanSeconds);
        EXPECT_DOUBLE_EQ(levels[i].maxSeconds, expected[i].maxSeconds);
    }
    // The divisor is the number of seeds, not of runs played. That is why Level03, with two runs
    // both completed, still shows 67% in the table below.
    EXPECT_DOUBLE_EQ(CompletionRate(levels[1], 3), 2.0 / 3);
}

TEST(BalanceReport, Table_ShowsEachLevelInOrder_WithUnreachedAndFailedRuns) {
    auto levels = Aggregate(LEVELS, RUNS);
    ReportInfo info;
    info.catalogue = "C";
    info.seeds = 3;
    // Failure texts are handed in ready-made; Markdown puts them out as list items.
    info.failures = {"seed 2: exit status 1"};
    const std::string md = Markdown(info, levels, "C.svg");
    EXPECT_NE(md.find("| 1 | Level01 | 3 / 3 | 100% | 4.0 | 3-5 | 3.0 | 4.0 |"), std::string::npos) << md;
    EXPECT_NE(md.find("| 2 | Level02 | 2 / 3 | 67% | 9.0 | 8-10 | 12.0 | 14.0 |"), std::string::npos) << md;
    EXPECT_NE(md.find("| 3 | Level03 | 2 / 3 (1 not reached) | 67% |"), std::string::npos) << md;
    // Only Level01 has 3 of 3, so the summary counts one level.
    EXPECT_NE(md.find("1 of 3 levels were completed for every seed"), std::string::npos) << md;
    EXPECT_NE(md.find("- seed 2: exit status 1"), std::string::npos) << md;
    EXPECT_NE(md.find("](C.svg)"), std::string::npos) << md;

    // A level nobody completed has no figures to average.
    levels[2].completed = 0;
    // The played count stays at 2, so "1 not reached" remains while the means, range and maximum
    // turn into dashes.
    EXPECT_NE(Markdown(info, levels, "").find("| 3 | Level03 | 0 / 3 (1 not reached) | 0% | - | - | - | - |"),
              std::string::npos);
}

// Attribute `name` of every element with class `kind`, by its data-level.
std::map<int, double> ChartValues(const std::string& svg, const std::string& kind, const std::string& name) {
    // Works on the text with patterns, so the chart must write class first and data-level directly
    // after it. An element without the wanted attribute adds no entry, which the callers notice
    // through the size of the map; if a level occurs twice, the later element wins.
    std::map<int, double> values;
    const std::regex element("<[a-z]+ class=\"" + kind + "\" data-level=\"(\\d+)\"[^>]*>");
    // The leading space keeps a search for "y" from matching inside "cy".
    const std::regex attribute(" " + name + "=\"([-0-9.e]+)\"");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), element); it != std::sregex_iterator();
         ++it) {
        // The tag needs a named string, because the match results hold iterators into it and are
        // read after the search.
        const std::string tag = (*it)[0];
        std::smatch value;
        if (std::regex_search(tag, value, attribute)) values[std::stoi((*it)[1])] = std::stod(value[1]);
    }
    return values;
}

TEST(BalanceReport, Chart_BarsAndPointsFollowTheFigures) {
    const auto levels = Aggregate(LEVELS, RUNS);
    ReportInfo info;
    // Angle brackets in the name show that text is escaped before it goes into the SVG.
    info.catalogue = "C<1>";
    info.seeds = 3;
    const std::string svg = Svg(info, levels);
    EXPECT_EQ(svg.rfind("<svg", 0), 0u);
    EXPECT_NE(svg.find("C&lt;1&gt;"), std::string::npos);
    EXPECT_NE(svg.find("class=\"limit\""), std::string::npos);

    const auto rate = ChartValues(svg, "rate", "height");
    ASSERT_EQ(rate.size(), 3u);
    // Heights are compared as a ratio, so the check holds whatever scale the chart draws at. Level
    // 2 has a rate of 2/3 and level 1 a rate of 1; the data-level numbers start at 1.
    EXPECT_NEAR(rate.at(2) / rate.at(1), 2.0 / 3, 1e-3);
    EXPECT_NEAR(rate.at(3), rate.at(2), 1e-6);
    // Points sit higher (smaller y) for more slashes and longer games.
    for (const char* kind : {"slashes", "seconds"}) {
        SCOPED_TRACE(kind);
        const auto y = ChartValues(svg, kind, "cy");
        ASSERT_EQ(y.size(), 3u);
        // Mean slashes rise 4, 9, 14 and mean seconds 3, 12, 25, so both series must climb from
        // level to level.
        EXPECT_GT(y.at(1), y.at(2));
        EXPECT_GT(y.at(2), y.at(3));
    }
}

class BalanceCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir =
            fs::temp_directory_path() /
            ("balance-test-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Clears what an interrupted earlier run may have left behind.
        fs::remove_all(dir);
        fs::create_directories(dir / "assets/Levels/Catalogues");
        std::ofstream(dir / "assets/Levels/Catalogues/C.json")
            << R"({"kind": "data", "type": "LevelMasterData", "fields": {"leveList": ["Levels/C/A", "Levels/C/B"]}})";
        // A game that plays by its seed: seed 3 fails the second level; every run checks its flags.
        std::ofstream(dir / "game.sh")
            << "#!/bin/sh\n"
               "case \" $* \" in *\" --headless --bot --catalogue C --seed \"*\" --data-dir \"*) ;; *) exit "
               "3;; esac\n"
               "seed=$6\n"
               "echo \"bot: level 0 completed in $seed.50 s of game time with $seed slashes (down)\"\n"
               "if [ $seed = 3 ]; then\n"
               "  echo 'bot: level 1 FAILED: not completed after 60.10 s of game time and 40 slashes (up)'\n"
               "  echo 'the level was too hard' >&2; exit 1\n"
               "fi\n"
               "echo 'bot: level 1 completed in 9.00 s of game time with 7 slashes (left)'\n";
        fs::permissions(dir / "game.sh", fs::perms::owner_all);
    }
    void TearDown() override { fs::remove_all(dir); }
    // Returns the command's exit code, or -1 if it did not exit normally. Both output streams go
    // to stdout.txt, which each call overwrites.
    int Run(const std::string& args) {
        const std::string command = std::string(BALANCE_EXE) + " --game " + (dir / "game.sh").string() +
                                    " --assets " + (dir / "assets").string() + " --out " +
                                    (dir / "out").string() + " " + args + " >" +
                                    (dir / "stdout.txt").string() + " 2>&1";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // A file that does not exist reads as an empty string, so a missing report fails the text
    // search that follows.
    std::string Read(const std::string& relative) {
        std::ifstream in(dir / relative);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    fs::path dir;
};

TEST_F(BalanceCommandTest, RunsEverySeed_WritesTheTableAndChart_AndFailsWhenALevelWasNotCompleted) {
    // No catalogue is named here, yet the report for C, the only one in the assets, is expected.
    // Status 1 comes from seed 3 failing level B.
    EXPECT_EQ(Run("--seeds 3 --jobs 2"), 1) << Read("stdout.txt");
    const std::string md = Read("out/C.md");
    // Seeds 1 to 3 take 1.5, 2.5 and 3.5 s with 1, 2 and 3 slashes, giving means of 2.5 s and 2.0
    // slashes. Level B averages only seeds 1 and 2.
    EXPECT_NE(md.find("| 1 | A | 3 / 3 | 100% | 2.0 | 1-3 | 2.5 | 3.5 |"), std::string::npos) << md;
    EXPECT_NE(md.find("| 2 | B | 2 / 3 | 67% | 7.0 | 7-7 | 9.0 | 9.0 |"), std::string::npos) << md;
    // The reason in brackets is what the script wrote to stderr.
    EXPECT_NE(md.find("- seed 3: exit status 1 (the level was too hard)"), std::string::npos) << md;
    EXPECT_NE(Read("out/C.svg").find("class=\"rate\" data-level=\"2\""), std::string::npos);

    // With two seeds the failing seed 3 is not played, so the status is 0 and the new report
    // replaces the one from the first run.
    EXPECT_EQ(Run("--seeds 2 --catalogue C"), 0) << Read("stdout.txt");
    EXPECT_NE(Read("out/C.md").find("| 2 | B | 2 / 2 | 100% |"), std::string::npos);
}

TEST_F(BalanceCommandTest, BadFlags_AreRefusedBeforeAnyGameRuns) {
    struct Case {
        const char* args;
        const char* message;
    };
    const Case cases[] = {
        {"--seeds 0", "--seeds takes a whole number from 1 to 1000"},
        {"--jobs many", "--jobs takes a whole number from 1 to 64"},
        {"--catalogue Nope", "Nope.json: cannot be read"},
        {"--seeds", "--seeds needs a value"},
        {"--fast", "unknown flag --fast"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        // Status 2 marks refused arguments, apart from the 1 used for a level that was not
        // completed.
        EXPECT_EQ(Run(c.args), 2);
        EXPECT_NE(Read("stdout.txt").find(c.message), std::string::npos) << Read("stdout.txt");
        // The absent report shows that the command stopped before writing results.
        EXPECT_FALSE(fs::exists(dir / "out/C.md"));
    }
}

} // namespace
} // namespace balance
