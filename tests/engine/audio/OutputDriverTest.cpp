/*
 * Checks which output driver gets chosen, first as a plain decision and then by opening a real
 * output. The base fixture builds a scratch home and a map of variables, and Env() serves lookups
 * from that map, so the decision tests leave the process's own HOME and driver variables alone.
 * The derived fixture copies those folders into the real environment and saves what was there, so
 * that child processes started by the death tests see the same set-up. TearDown then restores the
 * environment and deletes the folder.
 */
#include "engine/audio/OutputDriver.h"
#include "engine/audio/AudioEngine.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using engine::OutputDriver::Decision;

namespace {

// A scratch home with its own configuration folders, so the user's files play no part.
class OutputDriverTest : public ::testing::Test {
protected:
    static constexpr const char* DIR_VARIABLE = "OUTPUT_DRIVER_TEST_DIR";

    void SetUp() override {
        // A death test's child runs this again; it must find the parent's folder, not make its own.
        if (const char* inherited = std::getenv(DIR_VARIABLE)) {
            dir = inherited;
        } else {
            dir = fs::temp_directory_path() / ("output-driver-" + std::to_string(::getpid()));
            // Setting the variable in the real environment hands the folder's path to each child
            // started later.
            setenv(DIR_VARIABLE, dir.c_str(), 1);
        }
        // Creating a folder that already exists is not an error, so the child can repeat these
        // steps in the parent's folder.
        fs::create_directories(dir / "home");
        fs::create_directories(dir / "xdg");
        // Any name not in this map reads as unset, whatever the real environment holds.
        vars = {{"HOME", (dir / "home").string()}, {"XDG_CONFIG_DIRS", (dir / "xdg").string()}};
        if (engine::OutputDriver::ConfigNamesDrivers("/etc/openal/alsoft.conf"))
            GTEST_SKIP() << "this machine's /etc/openal/alsoft.conf chooses a driver for every user";
    }
    void TearDown() override {
        // Left set, the variable would make the next test in this process take this folder for an
        // inherited one.
        unsetenv(DIR_VARIABLE);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // The lookup captures this and returns pointers into vars, so a result is good only while the
    // fixture lives and that entry stays unchanged.
    engine::OutputDriver::EnvLookup Env() const {
        return [this](const char* name) -> const char* {
            auto it = vars.find(name);
            return it == vars.end() ? nullptr : it->second.c_str();
        };
    }
    std::string Write(const std::string& relative, const std::string& text) {
        const fs::path path = dir / relative;
        fs::create_directories(path.parent_path());
        // The temporary stream closes at the end of the statement, so the text is in the file
        // before the path is handed out.
        std::ofstream(path) << text;
        return path.string();
    }

    fs::path dir;
    std::map<std::string, std::string> vars;
};

TEST_F(OutputDriverTest, ConfigNamesDrivers_OnlyANonEmptyListInTheGeneralSection) {
    struct Row {
        const char* text;
        bool names;
    };
    // Names match in any case and spaces around the equals sign are optional. Lines before the
    // first section count as general, and so does a key written general/drivers inside another
    // section, while a bare drivers under [wave] does not. An empty value or a commented line
    // names nothing.
    const Row rows[] = {
        {"drivers = wave\n", true},
        {"[general]\n  drivers=pulse,alsa\n", true},
        {"[General]\nDrivers = \"-oss\"\n", true},
        {"[wave]\nfile = out.wav\ngeneral/drivers = wave\n", true},
        {"[general]\ndrivers =\n", false},
        {"[general]\n# drivers = wave\n", false},
        {"[wave]\ndrivers = wave\n", false},
        {"[general]\nchannels = stereo\n", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(engine::OutputDriver::ConfigNamesDrivers(Write("any.conf", row.text)), row.names);
    }
    // A file that does not exist names no driver and is not an error.
    EXPECT_FALSE(engine::OutputDriver::ConfigNamesDrivers((dir / "missing.conf").string()));
}

TEST_F(OutputDriverTest, Decide_KeepsEveryExplicitChoiceAndFallsBackOnlyWithoutOne) {
    struct Row {
        const char* name;
        std::map<std::string, std::string> files;
        std::map<std::string, std::string> extraVars;
        bool headless;
        bool outputLikely;
        Decision expected;
    };
    const std::string wave = "[general]\ndrivers = wave\n";
    // The two flags are headless and outputLikely. ALSOFT_DRIVERS wins even when headless, but a
    // config file does not: the same wave setting gives NullHeadless when headless and Keep
    // otherwise. A config file counts only if it names drivers, so one with just a [wave] section
    // still ends in NullNoDevice.
    const Row rows[] = {
        {"no device, no choice", {}, {}, false, false, Decision::NullNoDevice},
        {"a device, no choice", {}, {}, false, true, Decision::Keep},
        {"no device, ALSOFT_DRIVERS", {}, {{"ALSOFT_DRIVERS", "wave"}}, false, false, Decision::Keep},
        {"headless, ALSOFT_DRIVERS", {}, {{"ALSOFT_DRIVERS", "wave"}}, true, false, Decision::Keep},
        {"headless, a config file", {{"home/.alsoftrc", wave}}, {}, true, true, Decision::NullHeadless},
        {"no device, ~/.alsoftrc", {{"home/.alsoftrc", wave}}, {}, false, false, Decision::Keep},
        {"no device, ~/.config/alsoft.conf",
         {{"home/.config/alsoft.conf", wave}},
         {},
         false,
         false,
         Decision::Keep},
        {"no device, XDG_CONFIG_DIRS", {{"xdg/alsoft.conf", wave}}, {}, false, false, Decision::Keep},
        {"no device, ALSOFT_CONF",
         {{"named.conf", wave}},
         {{"ALSOFT_CONF", "named.conf"}},
         false,
         false,
         Decision::Keep},
        {"no device, a config file without drivers",
         {{"home/.alsoftrc", "[wave]\nfile = x.wav\n"}},
         {},
         false,
         false,
         Decision::NullNoDevice},
    };
    const std::map<std::string, std::string> base = vars;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::error_code ec;
        // Rows must not see each other's files or variables: a .alsoftrc left from an earlier row
        // would give Keep in the XDG_CONFIG_DIRS row without that folder being read.
        fs::remove_all(dir / "home", ec);
        fs::remove_all(dir / "xdg", ec);
        vars = base;
        for (const auto& [relative, text] : row.files) Write(relative, text);
        // ALSOFT_CONF has to name a real file, so its value is turned into a path in the scratch
        // folder; other values go in as written.
        for (const auto& [name, value] : row.extraVars)
            vars[name] = name == "ALSOFT_CONF" ? (dir / value).string() : value;
        EXPECT_EQ(engine::OutputDriver::Decide(row.headless, row.outputLikely, Env()), row.expected);
    }
}

// OpenAL Soft settles its driver once per process, so each run below is a fresh process.
class OutputDriverProcessTest : public OutputDriverTest {
protected:
    void SetUp() override {
        OutputDriverTest::SetUp();
        // GTEST_SKIP in the base SetUp returns only from that function, so the skip has to be
        // checked again here.
        if (IsSkipped()) return;
        // The threadsafe style starts the test binary anew for each EXPECT_EXIT and runs the same
        // test up to that statement, so the child begins with OpenAL not yet opened and inherits
        // the environment set here.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        // Only variables that exist are saved; TearDown takes a missing entry to mean the variable
        // was unset.
        for (const char* name :
             {"ALSOFT_DRIVERS", "ALSOFT_CONF", "HOME", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"})
            if (const char* value = std::getenv(name)) saved[name] = value;
        // An inherited ALSOFT_DRIVERS would count as an explicit choice and hide what the tests
        // set up. Without XDG_CONFIG_HOME, the user's configuration folder falls back to .config
        // under the scratch HOME.
        unsetenv("ALSOFT_DRIVERS");
        unsetenv("XDG_CONFIG_HOME");
        setenv("HOME", vars["HOME"].c_str(), 1);
        setenv("XDG_CONFIG_DIRS", vars["XDG_CONFIG_DIRS"].c_str(), 1);
    }
    void TearDown() override {
        for (const char* name :
             {"ALSOFT_DRIVERS", "ALSOFT_CONF", "HOME", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"}) {
            auto it = saved.find(name);
            if (it == saved.end())
                unsetenv(name);
            else
                setenv(name, it->second.c_str(), 1);
        }
        OutputDriverTest::TearDown();
    }

    // Opens the output as the game does, lets the mixer run, and exits 0 when it opened.
    static void OpenRunAndExit() {
        const bool opened = engine::AudioEngine::EnsureOpen();
        // Gives the mixer thread time to produce samples, which the wave writer test looks for in
        // its file.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // EXPECT_EXIT matches its pattern against the child's stderr, so the line has to go there.
        std::fprintf(stderr, "device=%s\n", engine::AudioEngine::DeviceName().c_str());
        // Shutdown comes first because _Exit runs no destructors. Leaving that way also skips the
        // child's TearDown, which would delete the folder the parent is still using.
        engine::AudioEngine::Shutdown();
        std::_Exit(opened ? 0 : 1);
    }

    std::map<std::string, std::string> saved;
};

TEST_F(OutputDriverProcessTest, ConfigFileChoosingTheWaveWriter_OutputReachesTheFile) {
    const fs::path out = dir / "out.wav";
    const std::string config =
        Write("alsoft.conf", "[general]\ndrivers = wave\n\n[wave]\nfile = " + out.string() + "\n");
    // Set before EXPECT_EXIT so the child inherits it. The child runs these lines again, and since
    // it shares the parent's folder it arrives at the same config and output paths.
    setenv("ALSOFT_CONF", config.c_str(), 1);
    EXPECT_EXIT(OpenRunAndExit(), ::testing::ExitedWithCode(0), "device=");
    ASSERT_TRUE(fs::exists(out));
    EXPECT_GT(fs::file_size(out), 44u) << "more than a bare header: the mixer wrote samples";
}

TEST_F(OutputDriverProcessTest, NoDeviceAndNoChoice_FallsBackToTheNullOutputAndSaysSo) {
    if (engine::OutputDriver::SoundOutputLikely()) GTEST_SKIP() << "this machine has a sound device";
    // SetUp saves this variable but does not clear it, so a value from the user's shell would
    // otherwise count as a choice here.
    unsetenv("ALSOFT_CONF");
    EXPECT_EXIT(OpenRunAndExit(), ::testing::ExitedWithCode(0),
                "no sound device found and no output driver chosen; using OpenAL Soft's null output");
}

} // namespace
