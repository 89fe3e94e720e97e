// The stored settings and save record survive the process being killed at random points while it
// saves. The child is the services tests' saver (it saves the system service's record for ever and
// says what it is about to store and when a save returned); this side kills it, loads the folder as
// the next run would, and every few trials tears the file as a disk without atomic renames might.
#include "engine/core/LogCapture.h"
#include "engine/core/Paths.h"
#include "engine/core/Settings.h"
#include "services/SaveData.h"
#include "services/SystemService.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <poll.h>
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

// The last record the saver finished storing, and the one it was storing when killed.
struct SaverLines {
    std::string lastSaved;
    std::string pending;
    int saves = 0;
    std::string buffer;

    // False at end of input.
    bool Read(int fd, int timeoutMs) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) return true;
        char chunk[65536];
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n <= 0) return false;
        buffer.append(chunk, static_cast<size_t>(n));
        for (size_t end; (end = buffer.find('\n')) != std::string::npos; buffer.erase(0, end + 1)) {
            const std::string line = buffer.substr(0, end);
            if (line.rfind("B ", 0) == 0) {
                pending = line.substr(2);
            } else if (line == "D") {
                lastSaved = pending;
                pending.clear();
                ++saves;
            }
        }
        return true;
    }
};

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
    std::mt19937 random(7u);
    std::uniform_int_distribution<int> killAfterUs(0, 6000);
    int killedInFlight = 0, torn = 0;

    for (int trial = 0; trial < trials; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t child = StartSaver(dir, fds[1]);
        ASSERT_GE(child, 0);
        ::close(fds[1]);
        SaverLines lines;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (lines.saves == 0 && std::chrono::steady_clock::now() < deadline)
            if (!lines.Read(fds[0], 50)) break;
        ASSERT_GT(lines.saves, 0) << "the saver never saved";
        const auto killAt = std::chrono::steady_clock::now() + std::chrono::microseconds(killAfterUs(random));
        while (std::chrono::steady_clock::now() < killAt) lines.Read(fds[0], 0);
        ::kill(child, SIGKILL);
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
        EXPECT_EQ(log.Errors(), 0);
    }
    engine::Settings::Reset();
    fs::remove_all(dir);
    // The kills must land inside saves often enough for the check to mean something.
    EXPECT_GT(killedInFlight, trials / 4) << killedInFlight << " of " << trials << " kills during a save";
    std::printf("%d trials, %d killed during a save, %d torn files kept aside\n", trials, killedInFlight,
                torn);
}

} // namespace
