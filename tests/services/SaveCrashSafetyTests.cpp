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

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <poll.h>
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
// before each save what it is about to store ("B <json>") and after it that the save returned ("D").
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
        if (i % 3 == 0) {
            // Records of changing content and length: the toggle, then the level bookkeeping.
            WriteLine(
                fd, "B " + [&] {
                    SaveData next = service->GetSaveData();
                    next.vibrationEnabled = !next.vibrationEnabled;
                    return next.ToJson();
                }());
            service->SetEnableVibration(!service->VibrationEnabled());
        } else {
            WriteLine(fd, "B " + service->GetSaveData().ToJson());
            service->OnLevelStart(false, false);
        }
        WriteLine(fd, "D");
    }
}

struct SaverOutput {
    std::string lastSaved;
    std::string pending;
    int saves = 0;
};

// Reads whole lines from the saver and keeps the last record known stored and the one in flight.
class LineReader {
public:
    explicit LineReader(int fd) : fd(fd) {}
    // False at end of input.
    bool ReadSome(SaverOutput& out, int timeoutMs) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) return true;
        char chunk[65536];
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n <= 0) return false;
        buffer.append(chunk, static_cast<size_t>(n));
        size_t end;
        while ((end = buffer.find('\n')) != std::string::npos) {
            const std::string line = buffer.substr(0, end);
            buffer.erase(0, end + 1);
            if (line.rfind("B ", 0) == 0) {
                out.pending = line.substr(2);
            } else if (line == "D") {
                out.lastSaved = out.pending;
                out.pending.clear();
                ++out.saves;
            }
        }
        return true;
    }

private:
    int fd;
    std::string buffer;
};

TEST(SaveCrashSafety, KilledWhileSaving_LeavesTheOldOrTheNewRecord) {
    int trials = DEFAULT_TRIALS;
    if (const char* asked = std::getenv("CHAINSLASH_KILL_TRIALS")) trials = std::max(1, std::atoi(asked));
    char pattern[] = "/tmp/chainslash-kill-XXXXXX";
    const std::string dir = mkdtemp(pattern);
    std::mt19937 random(20261225u);
    std::uniform_int_distribution<int> killAfterUs(0, 6000);
    int killedInFlight = 0;

    for (int trial = 0; trial < trials; ++trial) {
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
        LineReader reader(fds[0]);
        SaverOutput out;
        // Wait for the first finished save, then let it run on for a random moment.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (out.saves == 0 && std::chrono::steady_clock::now() < deadline)
            if (!reader.ReadSome(out, 50)) break;
        ASSERT_GT(out.saves, 0) << "trial " << trial << ": the saver never saved";
        const auto killAt = std::chrono::steady_clock::now() + std::chrono::microseconds(killAfterUs(random));
        while (std::chrono::steady_clock::now() < killAt) reader.ReadSome(out, 0);
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        while (reader.ReadSome(out, 100)) {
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
    EXPECT_GT(killedInFlight, trials / 4) << killedInFlight << " of " << trials << " kills during a save";
    std::printf("%d trials, %d killed during a save\n", trials, killedInFlight);
}

} // namespace
