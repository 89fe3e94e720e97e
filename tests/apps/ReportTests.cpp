// The report tool over databases the game itself filled: bot sessions of several installations,
// reported as text and as a page that headless Chromium loads without a console message.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <regex>
#include <sqlite3.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A file that cannot be opened reads as an empty string, so a missing output shows up as a failed
// search, or as a parse error where the text is JSON.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Makes one shell word of any text: a quote inside closes the quoted part, adds an escaped quote
// and opens it again, so it's becomes 'it'\''s'.
std::string Quote(const std::string& word) {
    std::string out = "'";
    for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Exit status of `command`, its output (stdout and stderr) in `output`.
int RunCommand(const std::string& command, const std::string& outputFile, std::string* output) {
    // The redirection is appended to the end of the command, so `command` has to be a single one:
    // with several joined by ";" only the last would write to the file.
    const int status = std::system((command + " >" + Quote(outputFile) + " 2>&1").c_str());
    if (output) *output = ReadAll(outputFile);
    // std::system returns a wait status that has to be unpacked first. A shell that did not exit
    // normally gives -1, a value no test expects.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The level-table group an installation drew, from its stored save record.
std::string DrawnLevelTable(const std::string& dataDir) {
    // The settings file keeps the save record as a JSON document inside a string, hence two
    // parses. Empty text makes parse throw, which fails the test here.
    const nlohmann::json settings = nlohmann::json::parse(ReadAll(dataDir + "/settings.json"));
    const nlohmann::json record = nlohmann::json::parse(
        settings["string"]["Pelkin.HyperCasual.SystemService.SaveData"].get<std::string>());
    return record["testGroupValues"][0].get<std::string>();
}

// Gives each test a fresh folder for the game's data, the captured outputs and the pages, so no
// test sees another's databases.
class ReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so the pattern must be a writable array and not a
        // string literal.
        char pattern[] = "/tmp/chainslash-report-XXXXXX";
        dir = mkdtemp(pattern);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // One installation: a bot session of the game in a data folder of its own.
    std::string Install(int seed) {
        // The folder name comes from the seed alone: Install(1) called twice plays in the same
        // folder and adds a session to it, while another seed makes a new installation.
        const std::string data = dir + "/install" + std::to_string(seed);
        // Without display variables and with silent audio drivers the run needs no desktop or
        // sound card, and `timeout` ends a game that hangs after 120 seconds.
        const std::string command =
            "env -u DISPLAY -u WAYLAND_DISPLAY ALSOFT_DRIVERS=null SDL_AUDIODRIVER=dummy "
            "timeout 120 " +
            Quote(CHAINSLASH_EXE) + " --headless --bot --seed " + std::to_string(seed) + " --data-dir " +
            Quote(data) + " --assets " + Quote(std::string(CHAINSLASH_SOURCE_DIR) + "/assets");
        std::string output;
        // The exit status is dropped; what counts is the database, and the game's own output is
        // printed when it is absent.
        RunCommand(command, dir + "/game.txt", &output);
        EXPECT_TRUE(std::filesystem::exists(data + "/analytics.db")) << output;
        return data;
    }

    std::string dir;
};

TEST_F(ReportTest, BotInstallations_GiveTheFunnelSessionsAndGroups) {
    const std::string first = Install(1);
    const std::string second = Install(2);
    // A second run of the first installation: a second play session, the same groups.
    Install(1);
    std::string output;
    // Asserted rather than expected, since everything below reads the text and the page that this
    // one run writes.
    ASSERT_EQ(RunCommand(Quote(REPORT_EXE) + " --data-dir " + Quote(first) + " --data-dir " + Quote(second) +
                             " --html " + Quote(dir + "/report.html"),
                         dir + "/report.txt", &output),
              0)
        << output;
    EXPECT_NE(output.find("installations: 2"), std::string::npos) << output;
    // Level 1 starts in all three sessions and every bot completes it at least once.
    std::smatch level1;
    // Picks the row of level 1 with its four numbers, two whole and two decimal, as in "  1  3  3
    // 12.5  16.7". The line breaks at both ends keep the match to a full row. The captures point
    // into `output`, which must stay unchanged while they are read.
    ASSERT_TRUE(
        std::regex_search(output, level1, std::regex(R"(\n\s+1\s+(\d+)\s+(\d+)\s+([0-9.]+)\s+([0-9.]+)\n)")))
        << output;
    EXPECT_GE(std::stoi(level1[1]), 2);
    EXPECT_GE(std::stoi(level1[2]), 2);
    EXPECT_GT(std::stod(level1[3]), 0.0) << "average level time";
    // 1000 / 60 is about 16.67 ms a frame, so 16.57 to 16.77 passes, which leaves room for
    // rounding in the printed figure.
    EXPECT_NEAR(std::stod(level1[4]), 1000.0 / 60.0, 0.1) << "the headless clock's 60 frames per second";
    // Only the first installation was played twice.
    EXPECT_NE(output.find("at least 2: 1 installation(s)"), std::string::npos) << output;
    // The expected group is read back from each save record, so the test does not depend on which
    // group a seed happens to draw.
    for (const std::string& data : {first, second})
        EXPECT_NE(output.find("test_group_0=" + DrawnLevelTable(data)), std::string::npos) << output;

    const std::string page = ReadAll(dir + "/report.html");
    // Equal positions mean that the first "http" in the page begins the SVG namespace, a name that
    // browsers do not fetch.
    EXPECT_EQ(page.find("http"), page.find("http://www.w3.org/2000/svg")) << "nothing fetched from a network";
    EXPECT_EQ(page.find("<script src"), std::string::npos);
}

// Tells two failures apart: status 1 for data that cannot be reported on, 2 for a wrong command
// line.
TEST_F(ReportTest, MissingOrForeignDatabase_IsRefused) {
    std::string output;
    EXPECT_EQ(RunCommand(Quote(REPORT_EXE) + " --data-dir " + Quote(dir), dir + "/out.txt", &output), 1);
    EXPECT_NE(output.find("no analytics database"), std::string::npos) << output;
    sqlite3* db = nullptr;
    // Opening alone leaves an empty file. Creating a table makes it a real SQLite database, only
    // one with a foreign schema.
    sqlite3_open((dir + "/analytics.db").c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE other(x)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    EXPECT_EQ(RunCommand(Quote(REPORT_EXE) + " --data-dir " + Quote(dir), dir + "/out.txt", &output), 1);
    EXPECT_NE(output.find("not an analytics database"), std::string::npos) << output;
    // The option is given without its value.
    EXPECT_EQ(RunCommand(Quote(REPORT_EXE) + " --html", dir + "/out.txt", &output), 2);
}

TEST_F(ReportTest, Page_LoadsInHeadlessChromiumWithoutConsoleMessagesAndDrawsItsCharts) {
    // Checked before Install, so a machine without the browser does not play a session for
    // nothing.
    if (std::system("command -v chromium >/dev/null 2>&1") != 0) GTEST_SKIP() << "chromium is not installed";
    const std::string data = Install(3);
    std::string output;
    ASSERT_EQ(RunCommand(Quote(REPORT_EXE) + " --data-dir " + Quote(data) + " --html " +
                             Quote(dir + "/report.html"),
                         dir + "/report.txt", &output),
              0)
        << output;
    // A profile inside the test folder keeps the user's own browser settings out of the run and
    // goes away with TearDown.
    const std::string profile = dir + "/profile";
    std::filesystem::create_directories(profile);
    // --dump-dom prints the document as it stands after the scripts have run, so the checks below
    // see elements the page builds for itself.
    std::string command =
        "timeout 120 chromium --headless --disable-gpu --no-first-run --disable-background-networking "
        "--disable-component-update --disable-sync --user-data-dir=" +
        Quote(profile) + " --enable-logging=stderr --v=0 --dump-dom ";
    // Chromium refuses to start as root with its sandbox on, which is the usual case in
    // containers.
    if (::geteuid() == 0) command += "--no-sandbox ";
    command += Quote("file://" + dir + "/report.html") + " 2>" + Quote(dir + "/chromium.txt");
    ASSERT_EQ(RunCommand(command, dir + "/dom.html", nullptr), 0) << ReadAll(dir + "/chromium.txt");
    const std::string dom = ReadAll(dir + "/dom.html");
    const std::string log = ReadAll(dir + "/chromium.txt");
    EXPECT_EQ(log.find(":CONSOLE"), std::string::npos) << "a console message or an uncaught exception:\n"
                                                       << log;
    EXPECT_NE(dom.find("data-ready=\"yes\""), std::string::npos) << "the page's own script ran to its end";
    for (const char* chart : {"funnel-chart", "retention-chart", "revenue-chart", "group-levels-chart"})
        EXPECT_NE(dom.find(std::string("id=\"") + chart + "\""), std::string::npos) << chart;
    EXPECT_NE(dom.find("class=\"bar\""), std::string::npos) << "the funnel has bars";
}

} // namespace
