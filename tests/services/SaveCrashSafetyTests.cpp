// The save record survives the process being killed at any moment: the test runs a real saver
// process (this test binary, running only the saver below) and kills it with SIGKILL at random
// points while it saves, then loads the record as the next run would.
#include "abtests/AbTestEntry.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Paths.h"
#include "engine/core/Scene.h"
#include "engine/core/Settings.h"
#include "engine/core/Time.h"
#include "services/SaveData.h"
#include "services/SystemService.h"
#include "tests/services/SaverLines.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using Pelkin::HyperCasual::AbTestEntries;
using Pelkin::HyperCasual::AbTestEntry;
using Pelkin::HyperCasual::SaveData;
using Pelkin::HyperCasual::SystemService;

namespace {

constexpr const char* DIR_VARIABLE = "CHAINSLASH_SAVER_DIR";
constexpr const char* FD_VARIABLE = "CHAINSLASH_SAVER_FD";
// Trials of the test command; CHAINSLASH_KILL_TRIALS asks for more.
constexpr int DEFAULT_TRIALS = 200;

void WriteLine(int fd, const std::string& line) {
    const std::string text = line + "\n";
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) std::_Exit(3);
        done += static_cast<size_t>(n);
    }
}

// The saver: starts the system service in the given folder and saves its record for ever, saying
// before each save what it is about to store ("B <json>") and after it that the save returned, with
// the time it took ("D <microseconds>").
TEST(SaveCrashSafety, DISABLED_Saver) {
    const char* dir = std::getenv(DIR_VARIABLE);
    const char* fdText = std::getenv(FD_VARIABLE);
    if (!dir || !fdText) GTEST_SKIP() << "run by SaveCrashSafety.KilledWhileSaving";
    const int fd = std::atoi(fdText);
    engine::Paths::SetUserDataDir(dir);
    engine::Settings::Reset();
    engine::Time::Reset();
    engine::Scene scene;
    auto* service = engine::GameObject::Create("SystemService")->AddComponent<SystemService>();
    service->makeFirebase = [](bool) { return nullptr; };
    service->drawCase = [](int) { return 0; };
    const AbTestEntries entries{AbTestEntry(0, "LevelTable", {"V13_1", "V14_1", "V14_2"})};
    service->ManualStart(nullptr, entries, nullptr);
    for (int i = 0;; ++i) {
        engine::Time::BeginFrame(0.001f * static_cast<float>(i % 7 + 1));
        service->Update();
        std::chrono::steady_clock::time_point began;
        if (i % 3 == 0) {
            // Records of changing content and length: the toggle, then the level bookkeeping.
            WriteLine(
                fd, "B " + [&] {
                    SaveData next = service->GetSaveData();
                    next.vibrationEnabled = !next.vibrationEnabled;
                    return next.ToJson();
                }());
            began = std::chrono::steady_clock::now();
            service->SetEnableVibration(!service->VibrationEnabled());
        } else {
            WriteLine(fd, "B " + service->GetSaveData().ToJson());
            began = std::chrono::steady_clock::now();
            service->OnLevelStart(false, false);
        }
        WriteLine(fd, saver::DoneLine(std::chrono::steady_clock::now() - began));
    }
}

TEST(SaveCrashSafety, KilledWhileSaving_LeavesTheOldOrTheNewRecord) {
    int trials = DEFAULT_TRIALS;
    if (const char* asked = std::getenv("CHAINSLASH_KILL_TRIALS")) trials = std::max(1, std::atoi(asked));
    char pattern[] = "/tmp/chainslash-kill-XXXXXX";
    const std::string dir = mkdtemp(pattern);
    saver::KillClock clock(20261225u);
    int killedInFlight = 0, trial = 0;

    for (; saver::MoreTrials(trial, trials, killedInFlight); ++trial) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(fds[0]);
            const int devnull = ::open("/dev/null", O_WRONLY);
            ::dup2(devnull, STDOUT_FILENO);
            ::dup2(devnull, STDERR_FILENO);
            ::setenv(DIR_VARIABLE, dir.c_str(), 1);
            ::setenv(FD_VARIABLE, std::to_string(fds[1]).c_str(), 1);
            const char* argv[] = {"saver", "--gtest_filter=SaveCrashSafety.DISABLED_Saver",
                                  "--gtest_also_run_disabled_tests", nullptr};
            ::execv("/proc/self/exe", const_cast<char* const*>(argv));
            std::_Exit(127);
        }
        ::close(fds[1]);
        saver::Lines out;
        ASSERT_TRUE(clock.KillDuringASave(child, fds[0], out))
            << "trial " << trial << ": the saver never saved";
        int status = 0;
        ::waitpid(child, &status, 0);
        while (out.Read(fds[0], 100)) {
        }
        ::close(fds[0]);
        ASSERT_TRUE(WIFSIGNALED(status)) << "trial " << trial << ": the saver ended by itself";

        engine::Paths::SetUserDataDir(dir);
        engine::Settings::Reset();
        const std::string stored = engine::Settings::GetString(SystemService::SAVE_DATA_KEY, "");
        ASSERT_TRUE(SaveData::FromJson(stored, nullptr)) << "trial " << trial << ": unreadable: " << stored;
        const bool isOld = stored == out.lastSaved;
        const bool isNew = !out.pending.empty() && stored == out.pending;
        ASSERT_TRUE(isOld || isNew) << "trial " << trial << "\nstored: " << stored
                                    << "\nold:    " << out.lastSaved << "\nnew:    " << out.pending;
        killedInFlight += out.pending.empty() ? 0 : 1;
    }
    engine::Settings::Reset();
    std::filesystem::remove_all(dir);
    // The kills must land inside saves often enough for the check to mean something.
    EXPECT_GT(killedInFlight, trials / 4) << killedInFlight << " of " << trial << " kills during a save";
    std::printf("%d trials, %d killed during a save; saves took %ld us (median)\n", trial, killedInFlight,
                clock.MedianMicroseconds());
}

} // namespace
