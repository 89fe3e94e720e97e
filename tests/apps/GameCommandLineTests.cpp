// The game executable run as a player or a script would run it: each row gives the flags, a
// small fixture in a folder of its own, and what the run must print and exit with.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Another build can be checked against the same table by naming its executable.
std::string GameExe() {
    // The environment variable wins over the path compiled in; an empty one counts as unset.
    const char* exe = std::getenv("CHAINSLASH_EXE");
    return exe && *exe ? exe : CHAINSLASH_EXE;
}

// Built from a compiled-in path, because the game is started from the run's own folder and not
// from the source tree.
std::string Assets() {
    return std::string(CHAINSLASH_SOURCE_DIR) + "/assets";
}

// A file that cannot be opened reads as an empty string, so a missing output shows up as missing
// text in the checks. Binary mode keeps PNG bytes as they are.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary, closed at the end of the statement, so the bytes are written out
// before the game starts. The parent folder must already exist.
void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Asks the shell, whose "command -v" exits with 0 when it finds the program. The name goes into
// the command line unquoted, so pass a plain program name.
bool OnPath(const char* program) {
    return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

// Wraps a word in single quotes so the shell takes it literally. A quote inside has to close the
// string, add an escaped quote and open it again: it's becomes 'it'\''s'.
std::string Quote(const std::string& word) {
    std::string out = "'";
    for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The 5 is the length of "{dir}". Each search starts again from the beginning, so the loop ends
// only if dir does not itself contain "{dir}".
std::string Expand(std::string text, const std::string& dir) {
    for (size_t at; (at = text.find("{dir}")) != std::string::npos;) text.replace(at, 5, dir);
    return text;
}

struct RunResult {
    // Stays at -1 when the run did not exit normally, a value no row expects.
    int exitCode = -1;
    std::string output;
};

// Runs the game in `dir` with `args` (words split on spaces, "{dir}" replaced), its own data
// folder and the source assets unless the args name others; `display` empty runs with none.
RunResult RunGame(const std::string& dir, const std::string& args, const std::string& display = {}) {
    // Any display of the machine running the tests is removed, so a run has a window only when its
    // row asks for one. The audio settings let the game start without a sound device.
    std::string command = "cd " + Quote(dir) + " && env -u DISPLAY -u WAYLAND_DISPLAY ALSOFT_DRIVERS=null " +
                          "SDL_AUDIODRIVER=dummy ";
    // The assignment comes after the -u options, so env sets the display again after removing the
    // inherited one.
    if (!display.empty()) command += "DISPLAY=" + display + " ";
    // A hang is a failure of its own, not a stuck test run.
    command += "timeout 120 " + Quote(GameExe());
    // The folder is filled in before the split, so neither it nor a single argument may contain a
    // space. Each word is quoted afterwards, which keeps the shell from interpreting it.
    std::istringstream words(Expand(args, dir));
    for (std::string w; words >> w;) command += " " + Quote(w);
    // Added only when the args do not mention the flag, because the game refuses a flag given
    // twice. The rows that leave out the value of --data-dir or --assets depend on this too.
    if (args.find("--data-dir") == std::string::npos) command += " --data-dir " + Quote(dir + "/data");
    if (args.find("--assets") == std::string::npos) command += " --assets " + Quote(Assets());
    // Lies in the run's folder and is overwritten by a second run there, so a row whose fixture
    // runs the game sees the output of its own run alone.
    const std::string out = dir + "/output.txt";
    command += " >" + Quote(out) + " 2>&1";
    const int status = std::system(command.c_str());
    RunResult r;
    // std::system returns a wait status, not an exit code, so the code has to be unpacked. A run
    // stopped by timeout ends with 124, which no row expects.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.output = ReadAll(out);
    return r;
}

// A virtual X server with no window manager, for the rows that need a window.
class VirtualDisplay {
public:
    // Starts the server and waits until it has reported its display number, so clients can connect
    // as soon as the constructor returns. On failure the name stays empty, which callers take as a
    // reason to skip.
    VirtualDisplay() {
        if (!OnPath("Xvfb")) return;
        int fds[2];
        if (::pipe(fds) != 0) return;
        pid_ = ::fork();
        // The child becomes the server. If exec fails it must leave through _exit, or a second
        // copy of the test program would carry on from here.
        if (pid_ == 0) {
            ::close(fds[0]);
            // The server picks a free display and writes its number to the pipe.
            const std::string fd = std::to_string(fds[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1080x1920x24", "-nolisten",
                     "tcp", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        // The parent has closed its write end by now. If the child dies, its copy closes too and
        // the read ends with an empty number; with the parent's end open it would block forever. A
        // reply of "99" and a newline gives the name ":99".
        std::string number;
        char c = 0;
        while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (!number.empty()) name_ = ":" + number;
    }
    // The test for a positive pid matters: it is -1 when no server was started, and kill with -1
    // would signal every process the user may signal. The wait reaps the child.
    ~VirtualDisplay() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    // Empty when there is no Xvfb.
    const std::string& Name() const { return name_; }

private:
    pid_t pid_ = -1;
    std::string name_;
};

// The server starts on the first call and is shared by the later ones until the test program
// exits. A selection of rows that need no window does not start it.
VirtualDisplay& Display() {
    static VirtualDisplay display;
    return display;
}

// Gives each test a new folder for its fixture, data and output, so no saved progress or lock file
// carries over from one row to the next.
class GameRunTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/chainslash-cli-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        // With an error code a failed removal is ignored instead of throwing out of the teardown.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string dir;
};

// A header the game accepts, to which the rows append frames, events, checksums or an outcome.
// That way a refusal comes from the appended or altered line.
const std::string HEADER = "chainslash-recording 1\nseed 1\nbuild 0.1.0\ncatalogue V14_1\nframe-rate 60\n"
                           "checksum-interval 30\n";

// Rows fill these fields by position, so new ones belong at the end with a default; the defaults
// let a row stop after the texts it expects.
struct CliCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores and
    // must be unique within its table.
    const char* name;
    std::string args;
    int exitCode;
    // Each must appear in what the run prints (stdout and stderr).
    std::vector<std::string> says;
    std::vector<std::string> neverSays = {};
    // Builds the row's fixture in the run's folder.
    std::function<void(const std::string& dir)> prepare = {};
    // Checks the files the run left.
    std::function<void(const std::string& dir)> check = {};
    // When set, the row runs on the virtual display and is skipped where there is none.
    bool needsDisplay = false;
};

// The flock a "second instance" row holds while the game runs.
int heldLock = -1;

// Takes the lock from the test process before the game starts. The descriptor stays open in
// heldLock because closing it would release the lock; the test body closes it once the run is
// over.
void HoldDataDirLock(const std::string& dir) {
    fs::create_directories(dir + "/data");
    heldLock = ::open((dir + "/data/instance.lock").c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(heldLock, 0);
    // LOCK_NB makes a lock that is already taken fail the assertion at once instead of waiting for
    // it.
    ASSERT_EQ(::flock(heldLock, LOCK_EX | LOCK_NB), 0);
}

void ExpectFiles(const std::string& dir, const std::vector<std::string>& names) {
    for (const std::string& name : names) EXPECT_TRUE(fs::exists(dir + "/" + name)) << name;
}

// GoogleTest finds this overload by the type of its argument and prints a failing row as its name
// and flags instead of raw bytes.
void PrintTo(const CliCase& c, std::ostream* os) {
    *os << c.name << ": " << c.args;
}

class GameCommandLine : public GameRunTest, public testing::WithParamInterface<CliCase> {};

// The order is fixed: the fixture is built before the run, the lock is held during it, and the
// files are checked before the teardown deletes the folder.
TEST_P(GameCommandLine, ExitsAndReportsAsExpected) {
    const CliCase& c = GetParam();
    std::string display;
    if (c.needsDisplay) {
        display = Display().Name();
        if (display.empty()) GTEST_SKIP() << "needs Xvfb (apt-get install xvfb)";
    }
    if (c.prepare) c.prepare(dir);
    const RunResult r = RunGame(dir, c.args, display);
    // Released before the expectations and reset to -1, so the next row neither inherits the lock
    // nor closes a descriptor that may by then belong to something else.
    if (heldLock >= 0) {
        ::close(heldLock);
        heldLock = -1;
    }
    // Only the end of a long output helps; the whole would drown the report.
    const std::string tail = r.output.size() > 3000 ? r.output.substr(r.output.size() - 3000) : r.output;
    // Expectations rather than assertions from here on, so one run reports a wrong exit code
    // together with the missing texts.
    EXPECT_EQ(r.exitCode, c.exitCode) << tail;
    // The search covers the whole output, although a failure prints only its tail.
    for (const std::string& s : c.says)
        EXPECT_NE(r.output.find(s), std::string::npos) << "missing: " << s << "\n" << tail;
    for (const std::string& s : c.neverSays)
        EXPECT_EQ(r.output.find(s), std::string::npos) << "unexpected: " << s << "\n" << tail;
    // Whatever a file holds, the console gets a readable amount of it.
    EXPECT_LT(r.output.size(), 200'000u);
    if (c.check) c.check(dir);
}

// Flags that take a value, each refused with a message naming it when the value is missing or
// not what the flag takes.
const CliCase BAD_VALUES[] = {
    {"FramesNotANumber", "--frames abc", 2, {"--frames"}},
    {"FramesExponent", "--frames 1e3", 2, {"--frames"}},
    {"FramesTooMany", "--frames 99999999999999", 2, {"--frames"}},
    {"FramesNegative", "--frames -1", 2, {"--frames"}},
    {"FramesMissing", "--headless --frames", 2, {"--frames needs a value"}},
    {"FpsNotANumber", "--fps abc --frames 5", 2, {"--fps"}},
    {"FpsHuge", "--fps 1e9 --frames 5", 2, {"--fps"}},
    {"FpsZeroWhileRecording", "--record {dir}/r.rec --fps 0 --frames 5", 2, {"--fps"}},
    {"FpsNegativeWhileRecording", "--record {dir}/r.rec --fps -5 --frames 5", 2, {"--fps"}},
    {"FpsNaNWhileRecording", "--record {dir}/r.rec --fps nan --frames 5", 2, {"--fps"}},
    {"SeedNotANumber", "--seed abc --frames 5", 2, {"--seed"}},
    {"SeedBeyondInt", "--seed 99999999999 --frames 5", 2, {"--seed"}},
    {"ResolutionZero", "--screenshot {dir}/s.png --resolution 0x0", 2, {"--resolution"}},
    {"ResolutionNegative", "--screenshot {dir}/s.png --resolution -5x-5", 2, {"--resolution"}},
    {"ResolutionHuge", "--screenshot {dir}/s.png --resolution 100000x100000", 2, {"--resolution"}},
    {"ResolutionIntMax", "--screenshot {dir}/s.png --resolution 2147483647x2", 2, {"--resolution"}},
    {"ResolutionAreaTooLarge", "--screenshot {dir}/s.png --resolution 16384x16384", 2, {"--resolution"}},
    {"RecordMissingAtEnd",
     "--frames 5 --record",
     2,
     {"--record needs a value"},
     {},
     {},
     [](const std::string& d) {
         // The old fault wrote a file named with stack garbage: nothing but the run's own files.
         for (const auto& e : fs::directory_iterator(d))
             EXPECT_TRUE(e.path().filename() == "output.txt" || e.path().filename() == "data") << e.path();
     }},
    {"RecordMissingBeforeFlag", "--record --frames 5", 2, {"--record needs a value"}},
    {"CatalogueMissing", "--frames 5 --catalogue", 2, {"--catalogue needs a value"}},
    {"SwitchWithValue", "--bot yes", 2, {"--bot takes no value"}},
    {"UnknownFlag", "--nope", 2, {"unknown flag --nope"}},
    {"StrayArgument", "level1", 2, {"unexpected argument"}},
    {"ScreenshotFrameBadList", "--screenshot {dir}/s.png --screenshot-frame 5-2", 2, {"--screenshot-frame"}},
    {"FramesZero", "--frames 0", 2, {"--frames: expected a whole number from 1"}},
    {"FramesInfinite", "--frames inf", 2, {"--frames: expected a whole number"}},
    {"FramesNaN", "--frames nan", 2, {"--frames: expected a whole number"}},
    {"FpsMissing", "--frames 5 --fps", 2, {"--fps needs a value"}},
    {"FpsZero", "--fps 0 --frames 5", 2, {"--fps: expected a frame rate from 1 to 1000"}},
    {"FpsNegative", "--fps -60 --frames 5", 2, {"--fps: expected a frame rate"}},
    {"FpsInfinite", "--fps inf --frames 5", 2, {"--fps: expected a frame rate"}},
    {"SeedMissing", "--frames 5 --seed", 2, {"--seed needs a value"}},
    {"SeedNaN", "--seed nan --frames 5", 2, {"--seed: expected a whole number"}},
    {"SeedInfinite", "--seed -inf --frames 5", 2, {"--seed: expected a whole number"}},
    {"ResolutionMissing", "--screenshot {dir}/s.png --resolution", 2, {"--resolution needs a value"}},
    {"ResolutionNotANumber",
     "--screenshot {dir}/s.png --resolution big",
     2,
     {"--resolution: expected WIDTHxHEIGHT"}},
    {"ResolutionNaN",
     "--screenshot {dir}/s.png --resolution nanxnan",
     2,
     {"--resolution: expected WIDTHxHEIGHT"}},
    {"ScreenshotFrameMissing",
     "--screenshot {dir}/s.png --screenshot-frame",
     2,
     {"--screenshot-frame needs a value"}},
    {"ScreenshotFrameNegative", "--screenshot {dir}/s.png --screenshot-frame -5", 2, {"is out of range"}},
    {"ScreenshotFrameNaN", "--screenshot {dir}/s.png --screenshot-frame nan", 2, {"\"nan\" is not a frame"}},
    {"ScreenshotFrameHuge",
     "--screenshot {dir}/s.png --screenshot-frame 99999999999999999999",
     2,
     {"--screenshot-frame: \"99999999999999999999\" is not a frame"}},
    {"ScreenshotFrameEveryFrameOfTheLongestRun",
     "--screenshot {dir}/s.png --screenshot-frame 0-10000000:1",
     2,
     {"more than"}},
    {"ScreenshotMissing", "--frames 5 --screenshot", 2, {"--screenshot needs a value"}},
    {"ReplayMissing", "--replay", 2, {"--replay needs a value"}},
    {"AssetsMissing", "--frames 5 --assets", 2, {"--assets needs a value"}},
    {"AssetsEmpty", "--frames 5 --assets=", 2, {"--assets needs a value"}},
    {"DataDirMissing", "--frames 5 --data-dir", 2, {"--data-dir needs a value"}},
    {"RepeatedFlagHidingABadValue", "--frames abc --frames 5", 2, {"--frames is given more than once"}},
    {"RepeatedSwitch", "--headless --frames 5 --headless", 2, {"--headless is given more than once"}},
};
// The lambda names each test after its row instead of its position, as in
// BadValues/GameCommandLine.ExitsAndReportsAsExpected/FramesZero, so adding a row does not rename
// the others.
INSTANTIATE_TEST_SUITE_P(BadValues, GameCommandLine, testing::ValuesIn(BAD_VALUES),
                         [](const testing::TestParamInfo<CliCase>& info) { return info.param.name; });

// Flags that cannot go together, and outputs that could not be written, refused before the run.
const CliCase REFUSED_AT_START[] = {
    {"RecordWithReplay",
     "--record {dir}/r.rec --replay {dir}/q.rec",
     2,
     {"--record cannot be used with --replay"}},
    {"BotWithReplay", "--bot --replay {dir}/q.rec", 2, {"--bot cannot be used with --replay"}},
    {"FramesWithReplay", "--frames 10 --replay {dir}/q.rec", 2, {"--frames cannot be used with --replay"}},
    {"HotReloadWithReplay",
     "--hot-reload --replay {dir}/q.rec",
     2,
     {"--hot-reload cannot be used with --replay"}},
    {"HotReloadWithRecord",
     "--hot-reload --record {dir}/r.rec --frames 5",
     2,
     {"--hot-reload cannot be used with --record"}},
    {"RecordIntoMissingFolder", "--record {dir}/no/such/r.rec --frames 5", 2, {"--record: cannot write"}},
    {"RecordOntoAFolder", "--record {dir} --frames 5", 2, {"is a folder"}},
    {"ScreenshotIntoMissingFolder", "--screenshot {dir}/missing/s.png", 2, {"--screenshot: cannot write"}},
    {"ScreenshotFramePastTheRun",
     "--screenshot {dir}/s.png --screenshot-frame 500 --frames 120",
     2,
     {"--screenshot-frame 500 is past the last frame"}},
    {"ReplayOfAFolder", "--replay {dir}", 2, {"is a folder"}, {"empty"}},
    {"SecondInstanceOnOneDataFolder",
     "--frames 10",
     1,
     {"another instance is using the data folder"},
     {},
     HoldDataDirLock},
};
// No fixture creates the q.rec these rows name: the clash between the flags has to be reported
// without the recording being there.
INSTANTIATE_TEST_SUITE_P(RefusedAtStart, GameCommandLine, testing::ValuesIn(REFUSED_AT_START),
                         [](const testing::TestParamInfo<CliCase>& info) { return info.param.name; });

// Fixture for the replay row: the game itself records 150 idle frames in the same folder, so the
// replay is checked against a real recording and not a handwritten one.
void RecordIdleSession(const std::string& dir) {
    const RunResult r = RunGame(dir, "--headless --frames 150 --catalogue V14_1 --record {dir}/session.rec");
    // Stops with the recording run's own output, since a missing session.rec would otherwise look
    // like a fault of the replay.
    ASSERT_EQ(r.exitCode, 0) << r.output;
}

// Recordings that do not prove anything, or could not be replayed to their end.
const CliCase RECORDINGS[] = {
    {"CutAfterItsHeader",
     "--replay {dir}/r.rec",
     1,
     {"no checksum or outcome"},
     {"replay matched"},
     [](const std::string& d) { WriteAll(d + "/r.rec", HEADER + "frames 30\n"); }},
    {"EndlessFrameCount",
     "--replay {dir}/r.rec",
     2,
     {"frames: expected a whole number from 0 to"},
     {},
     [](const std::string& d) { WriteAll(d + "/r.rec", HEADER + "frames 9223372036854775807\n"); }},
    {"CoordinateBeyondFloat",
     "--replay {dir}/r.rec",
     2,
     {"position is not two finite numbers"},
     {},
     [](const std::string& d) {
         // 1e39 fits a double but not a float, whose largest value is about 3.4e38, so a check
         // made only on the parsed double would let it through.
         WriteAll(d + "/r.rec", HEADER + "frames 30\nevent 3 0 down 1e39 20 540 960\n");
     }},
    {"SeedBeyondInt",
     "--replay {dir}/r.rec",
     2,
     {"seed 99999999999"},
     {},
     [](const std::string& d) {
         // Works on a copy, since the other rows share the header. The 6 covers exactly "seed 1",
         // leaving the line break after it in place.
         std::string text = HEADER;
         text.replace(text.find("seed 1"), 6, "seed 99999999999");
         WriteAll(d + "/r.rec", text + "frames 30\nchecksum 0 0000000000000000\n");
     }},
    {"HugeOutcomeIsNotEchoedWhole",
     "--replay {dir}/r.rec",
     1,
     {"replay differs", "characters)"},
     {},
     [](const std::string& d) {
         // The outcome is 1,048,576 characters long, far above the 200,000 the test body allows,
         // so a message repeating it whole would fail the row.
         WriteAll(d + "/r.rec",
                  HEADER + "frames 30\noutcome 5 level-completed " + std::string(1 << 20, 'x') + "\n");
     }},
    {"ReplayWithScreenshots_RunsTheWholeRecordingAndWritesEachFrame",
     "--replay {dir}/session.rec --screenshot {dir}/shot.png --screenshot-frame 40-140:50",
     0,
     {"replay matched: 6 checksums"},
     {"differs"},
     RecordIdleSession,
     [](const std::string& d) {
         // 40-140:50 means from 40 to 140 in steps of 50, both ends included: 40, 90 and 140. The
         // frame number goes before the extension.
         ExpectFiles(d, {"shot-40.png", "shot-90.png", "shot-140.png"});
         EXPECT_FALSE(fs::exists(d + "/shot.png"));
     }},
};
// The exit codes tell two failures apart: 2 for a recording with a line that cannot be accepted, 1
// for one that can be read but proves nothing or does not match.
INSTANTIATE_TEST_SUITE_P(Recordings, GameCommandLine, testing::ValuesIn(RECORDINGS),
                         [](const testing::TestParamInfo<CliCase>& info) { return info.param.name; });

// Works on a copy of the assets, so the source tree stays intact. The lone brace is unfinished
// JSON; the row must pass both this folder and the V14_1 catalogue for the broken level to be the
// one loaded.
void BreakFirstLevel(const std::string& dir) {
    // Without the recursive option only the files directly in the folder would be copied, and the
    // level folder written to below would not exist.
    fs::copy(Assets(), dir + "/assets", fs::copy_options::recursive);
    WriteAll(dir + "/assets/Levels/V14_1/Level01.json", "{");
}

// Whole runs: what a newcomer sees, and failures that must not pass for success.
const CliCase RUNS[] = {
    {"NoDisplayNoLength_TheGamePlaysItselfLevelByLevel",
     "",
     0,
     {"the game plays itself", "bot: level 0 completed", "bot: level 1 completed"},
     {"completed: 0"}},
    {"FramesAlone_RunsAnIdleSession", "--frames 30", 0, {"levels started: 1, completed: 0"}, {"bot:"}},
    {"ScreenshotList_WritesOneFileEachWithItsFrame",
     "--screenshot {dir}/s.png --frames 30 --screenshot-frame 10,20",
     0,
     {},
     {},
     {},
     [](const std::string& d) {
         ExpectFiles(d, {"s-10.png", "s-20.png"});
     }},
    {"FifoForSettings_DoesNotHangStartUp",
     "--frames 10",
     0,
     {"not a regular file"},
     {},
     [](const std::string& d) {
         // The folder has to be made first, because mkfifo does not create missing parents.
         fs::create_directories(d + "/data");
         // Opening a FIFO for reading normally blocks until someone opens it for writing, and
         // nobody does here. A game that simply opened its settings would hang until the timeout.
         ASSERT_EQ(::mkfifo((d + "/data/settings.json").c_str(), 0644), 0);
     }},
    {"DataFolderIsAFile_SaysProgressIsNotStoredAndFails",
     "--frames 10",
     1,
     {"progress is not being stored", "progress was not stored"},
     {"(saved"},
     [](const std::string& d) { WriteAll(d + "/data", "not a folder"); }},
    {"DataFolderUnwritable_SaysProgressIsNotStoredAndFails",
     // Nobody, root included, can create files in /proc.
     "--data-dir /proc --frames 10",
     1,
     {"progress was not stored"},
     {"(saved"}},
    {"AssetFolderEmpty_Fails",
     "--assets {dir}/assets --frames 10",
     1,
     {"could not build the game scene"},
     {},
     [](const std::string& d) { fs::create_directories(d + "/assets"); }},
    {"AssetFolderIsAFile_Fails",
     "--assets {dir}/assets --frames 10",
     2,
     {"--assets: ", "is not a folder"},
     {},
     [](const std::string& d) { WriteAll(d + "/assets", "not a folder"); }},
    {"AssetFolderMissing_Fails", "--assets {dir}/none --frames 10", 2, {"is not a folder"}},
    {"SeedNegative_IsASeedLikeAnyOther", "--seed -5 --frames 5", 0, {"levels started: 1"}},
    {"FirstLevelCannotLoad_Fails",
     "--assets {dir}/assets --catalogue V14_1 --frames 10",
     1,
     {"no level started"},
     {},
     BreakFirstLevel},
    // A run that draws shows the interstitial after the first level until it is tapped away.
    {"BotOffscreen_TapsTheAdvertisementAwayAndPlaysOn",
     "--bot --catalogue V13_1 --screenshot {dir}/shot.png --resolution 36x64 --frames 2600",
     1,
     {"bot: level 0 completed", "bot: level 1 completed"}},
    {"BotInAWindow_PlaysThroughTheWindowsInput",
     "--bot --catalogue V14_1 --frames 400",
     1,
     {"bot: level 0 completed"},
     {},
     {},
     {},
     true},
};
// Only the window row sets needsDisplay. The rest run with no display at all, so they also work on
// a machine without Xvfb, and the row with no flags depends on that to make the game play itself.
INSTANTIATE_TEST_SUITE_P(Runs, GameCommandLine, testing::ValuesIn(RUNS),
                         [](const testing::TestParamInfo<CliCase>& info) { return info.param.name; });

// The width and height of a PNG file, from its header.
std::pair<int, int> PngSize(const std::string& path) {
    const std::string bytes = ReadAll(path);
    // The size ends at byte 24: 8 bytes of signature, 4 of chunk length, 4 of chunk type, then 4
    // each for width and height. A shorter or missing file gives 0 by 0, which matches no real
    // image.
    if (bytes.size() < 24) return {0, 0};
    // PNG stores numbers with the highest byte first. The cast to uint8_t comes before the
    // widening because char may be signed, and a byte such as 0xC0 would turn negative. The bytes
    // 00 00 02 1C give 2 * 256 + 28 = 540.
    auto be = [&](size_t at) {
        return int(uint8_t(bytes[at])) << 24 | int(uint8_t(bytes[at + 1])) << 16 |
               int(uint8_t(bytes[at + 2])) << 8 | int(uint8_t(bytes[at + 3]));
    };
    return {be(16), be(20)};
}

// With no window manager a full-screen request leaves the window as it was; the game must then
// draw for the window it has, not for the display, or only a corner of the image shows.
TEST_F(GameRunTest, FullScreenWithoutWindowManager_DrawsForTheWindowItReallyHas) {
    const std::string& display = Display().Name();
    if (display.empty() || !OnPath("xdotool") || !OnPath("xwininfo"))
        GTEST_SKIP() << "needs Xvfb, xdotool and xwininfo (apt-get install xvfb xdotool x11-utils)";
    const std::string env = "DISPLAY=" + display + " ";
    // RunGame blocks until the game exits, so it runs on a thread of its own while this one
    // presses the key. The captures by reference hold because the thread is joined before the
    // locals go away.
    std::thread game([&] { RunGame(dir, "--fullscreen --frames 300", display); });
    // F12 saves what the game draws, at the size it draws.
    const std::string press =
        env +
        "sh -c 'for i in $(seq 50); do w=$(xdotool search --name ChainSlash | head -1); "
        "[ -n \"$w\" ] && break; sleep 0.1; done; sleep 1; "
        "xdotool windowfocus $w key F12; xwininfo -id $w' >" +
        Quote(dir + "/window.txt") + " 2>&1";
    // The script looks for the window up to 50 times, 0.1 seconds apart, then waits one more
    // second. It has to set the focus itself, since there is no window manager to do it, and the
    // game must still be running when the key arrives.
    std::system(press.c_str());
    // Joined ahead of the assertions: one that returned early with the thread still joinable would
    // terminate the whole test program.
    game.join();
    const std::string window = ReadAll(dir + "/window.txt");
    // Checks the premise first: if the window had been resized after all, the size of the image
    // would say nothing about this case.
    ASSERT_NE(window.find("Width: 540"), std::string::npos) << "no window manager resized it:\n" << window;
    ASSERT_TRUE(fs::exists(dir + "/data/screenshot-1.png")) << window;
    // The display is 1080 by 1920, so a game drawing for the display instead of its window would
    // save an image of that size.
    EXPECT_EQ(PngSize(dir + "/data/screenshot-1.png"), std::make_pair(540, 960));
}

} // namespace
