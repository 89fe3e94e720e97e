// The stored settings and save record survive the process being killed at random points while it
// saves. The child is the services tests' saver (it saves the system service's record for ever and
// says what it is about to store and when a save returned); this side kills it, loads the folder as
// the next run would, and every few trials tears the file as a disk without atomic renames might.
#include "engine/core/LogCapture.h"
#include "engine/core/Paths.h"
#include "engine/core/Settings.h"
#include "services/SaveData.h"
#include "services/SystemService.h"
#include "tests/services/SaverLines.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using Pelkin::HyperCasual::SaveData;
using Pelkin::HyperCasual::SystemService;

namespace {

// Trials in the test command; CHAINSLASH_KILL_TRIALS asks for more.
constexpr int DEFAULT_TRIALS = 200;
// Every this many trials the stored file is cut short before the load.
constexpr int TEAR_EVERY = 10;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> Named(const std::string& dir, const std::string& prefix) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename().string().rfind(prefix, 0) == 0) names.push_back(entry.path());
    return names;
}

pid_t StartSaver(const std::string& dir, int writeFd) {
    const pid_t child = ::fork();
    if (child != 0) return child;
    const int devnull = ::open("/dev/null", O_WRONLY);
    ::dup2(devnull, STDOUT_FILENO);
    ::dup2(devnull, STDERR_FILENO);
    ::setenv("CHAINSLASH_SAVER_DIR", dir.c_str(), 1);
    ::setenv("CHAINSLASH_SAVER_FD", std::to_string(writeFd).c_str(), 1);
    const char* argv[] = {SERVICES_TESTS_EXE, "--gtest_filter=SaveCrashSafety.DISABLED_Saver",
                          "--gtest_also_run_disabled_tests", nullptr};
    ::execv(SERVICES_TESTS_EXE, const_cast<char* const*>(argv));
    std::_Exit(127);
}

TEST(KillWhileSaving, RandomKills_LeaveTheOldOrNewRecordNoLitterAndATornFileKeptAsBackup) {
    int trials = DEFAULT_TRIALS;
    if (const char* asked = std::getenv("CHAINSLASH_KILL_TRIALS")) trials = std::max(1, std::atoi(asked));
    char pattern[] = "/tmp/chainslash-hardening-kill-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    const std::string file = dir + "/settings.json";
    saver::KillClock clock(7u);
    std::mt19937& random = clock.Random();
    int killedInFlight = 0, torn = 0, trial = 0, leftNew = 0;

    for (; saver::MoreTrials(trial, trials, killedInFlight); ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t child = StartSaver(dir, fds[1]);
        ASSERT_GE(child, 0);
        ::close(fds[1]);
        saver::Lines lines;
        ASSERT_TRUE(clock.KillDuringASave(child, fds[0], lines)) << "the saver never saved";
        int status = 0;
        ::waitpid(child, &status, 0);
        while (lines.Read(fds[0], 100)) {
        }
        ::close(fds[0]);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saver ended by itself";
        killedInFlight += lines.pending.empty() ? 0 : 1;

        const bool tear = trial % TEAR_EVERY == TEAR_EVERY - 1;
        std::string tornBytes;
        if (tear) {
            const std::string whole = ReadAll(file);
            ASSERT_GT(whole.size(), 2u);
            tornBytes = whole.substr(0, std::uniform_int_distribution<size_t>(1, whole.size() - 2)(random));
            std::ofstream(file, std::ios::binary | std::ios::trunc) << tornBytes;
        }

        engine::Paths::SetUserDataDir(dir);
        engine::Settings::Reset();
        engine::LogCapture log;
        const std::string stored = engine::Settings::GetString(SystemService::SAVE_DATA_KEY, "");
        // The next run's load clears what the killed save left half done.
        EXPECT_TRUE(Named(dir, "settings.json.tmp-").empty());
        const std::vector<std::string> backups = Named(dir, "settings.json.corrupt-");
        if (tear) {
            ++torn;
            ASSERT_EQ(backups.size(), 1u) << "a torn file is kept aside";
            EXPECT_EQ(ReadAll(backups[0]), tornBytes);
            EXPECT_EQ(stored, "") << "the store starts empty rather than from half a file";
            EXPECT_TRUE(log.Has(engine::LogType::Error, "moved it to"));
            fs::remove(backups[0]);
            continue;
        }
        ASSERT_TRUE(backups.empty()) << "a kill left a file that does not load";
        ASSERT_TRUE(SaveData::FromJson(stored, nullptr)) << "unreadable: " << stored;
        const bool isOld = stored == lines.lastSaved;
        const bool isNew = !lines.pending.empty() && stored == lines.pending;
        ASSERT_TRUE(isOld || isNew) << "\nstored: " << stored << "\nold:    " << lines.lastSaved
                                    << "\nnew:    " << lines.pending;
        leftNew += isNew && !isOld ? 1 : 0;
        EXPECT_EQ(log.Errors(), 0);
    }
    engine::Settings::Reset();
    fs::remove_all(dir);
    // The kills must land inside saves often enough for the check to mean something.
    EXPECT_GT(killedInFlight, trials / 4) << killedInFlight << " of " << trial << " kills during a save";
    std::printf(
        "%d trials, %d killed during a save (%d of them left the new record), %d torn files kept aside; "
        "saves took %ld us (median)\n",
        trial, killedInFlight, leftNew, torn, clock.MedianMicroseconds());
}

} // namespace
