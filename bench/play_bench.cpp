// The game played headless by the bot, one catalogue per run, measured frame by frame: per level
// the median and 99th-percentile frame cost, the physics share, allocations per frame and peak
// resident memory; per run the speed against real time; and the start-up time to the first
// level's first frame. Prints one tab-separated line per figure for scripts/perf-report.sh:
//   level CATALOGUE PATH FRAMES MEDIAN_MS P99_MS PHYSICS_SHARE ALLOCS_PER_FRAME PEAK_RSS_MB START_MAX_MS
//         RUNNING_FRAMES RUNNING_ALLOCS END_FRAMES END_ALLOCS RETRIES
//   speed CATALOGUE GAME_S WALL_S TIMES_REAL_TIME COMPLETED LEVELS PEAK_RSS_MB CPU_S TIMES_CPU
//   startup MS FRAMES CPU_MS
// Frame costs are the thread's CPU time, so another process holding the core does not count.
// FRAMES, the frame costs, the physics share and ALLOCS_PER_FRAME cover a level's frames after its
// first second while it is in place, its end sequence included. The allocation counts are split:
// RUNNING from the first second until the level is completed or RETRY is pressed; END from there
// until the next level (or the retried one) starts: completion, end sequence, interstitial and
// loading, RETRIES reloads among them. What the bot itself allocates to choose its strokes is the
// player's, not the game's, and counts in neither.
//   bench_play [--assets DIR] [--seed N] --catalogue NAME
//   bench_play [--assets DIR] --startup
#include "Bot.h"
#include "Catalogue.h"
#include "CountingBullet.h"
#include "CountingNew.h"
#include "CountingSqlite.h"
#include "FrameStats.h"
#include "GameSetup.h"
#include "RunReport.h"

#include "engine/app/HeadlessDriver.h"
#include "engine/audio/AudioEngine.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Paths.h"
#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "engine/core/Settings.h"
#include "engine/core/Time.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/ui/EventSystem.h"
#include "framework/LevelContracts.h"
#include "framework/MainSystem.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace engine;

namespace {

using Clock = std::chrono::steady_clock;

// A level's first second is its start-up (prefabs instantiated, pools filled, the first hits of
// bodies settling); the running figures leave it out and its worst frame is reported apart.
constexpr int LEVEL_WARMUP_FRAMES = 60;

double Seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

struct LevelFigures {
    int index = 0;
    std::string path;
    std::vector<double> frameSeconds;
    // Wall time of the running frames, beside the physics world's own wall-clock timing.
    double frameTotal = 0;
    double physicsTotal = 0;
    uint64_t allocations = 0;
    int64_t timedFrames = 0;
    // The frames while the level runs, after its first second.
    uint64_t runningAllocations = 0;
    int64_t runningFrames = 0;
    // The frames from its completion or a retry until a level runs again.
    uint64_t endAllocations = 0;
    int64_t endFrames = 0;
    int retries = 0;
    double peakResidentMb = 0;
    double startFrameMax = 0;
};

// The index of the level in place, or -1 while none is (loading).
int RunningLevel() {
    const Corvane::MainSystem* main = Corvane::MainSystem::Singleton();
    if (!main || main->IsLoading() || !main->CurrentLevel()) return -1;
    return main->CurrentLevelIndex();
}

// True while the level in place plays: its completion has not begun and no retry is loading.
bool LevelPlays() {
    const Corvane::MainSystem* main = Corvane::MainSystem::Singleton();
    return RunningLevel() >= 0 && !main->IsBlockRestart();
}

double PerFrame(uint64_t allocations, int64_t frames) {
    return frames > 0 ? static_cast<double>(allocations) / static_cast<double>(frames) : 0.0;
}

// The game scene with its own user data folder, ready to step headless.
struct Game {
    std::string dataDir;
    std::unique_ptr<Scene> scene;
    RunReport* report = nullptr;

    explicit Game(uint32_t seed) {
        char pattern[] = "/tmp/chainslash-play-XXXXXX";
        dataDir = mkdtemp(pattern);
        Paths::SetUserDataDir(dataDir);
        Application::SetHeadless(true);
        AudioConfig audio;
        audio.headless = true;
        AudioEngine::Configure(audio);
        Random::InitState(static_cast<int>(seed));
        Time::Reset();
        PrepareGame();
        scene = std::make_unique<Scene>("Game");
        report = BuildGame(*scene);
    }
    ~Game() {
        scene.reset();
        Settings::Reset();
        std::filesystem::remove_all(dataDir);
    }
};

int Startup() {
    const auto started = Clock::now();
    const double cpuStarted = bench::ProcessCpuSeconds();
    Game game(1);
    if (!game.report) return 1;
    HeadlessDriver driver(*game.scene);
    const int frameLimit = 600;
    int frames = 0;
    while (RunningLevel() < 0 && frames < frameLimit) {
        driver.StepFrame();
        ++frames;
    }
    // The level's first frame.
    driver.StepFrame();
    const double seconds = Seconds(started, Clock::now());
    const double cpu = bench::ProcessCpuSeconds() - cpuStarted;
    if (RunningLevel() < 0) {
        std::fprintf(stderr, "bench_play: no level started within %d frames\n", frameLimit);
        return 1;
    }
    std::printf("startup\t%.3f\t%d\t%.3f\n", seconds * 1e3, frames + 1, cpu * 1e3);
    return 0;
}

int Play(const std::string& catalogueName, uint32_t seed) {
    Game game(seed);
    if (!game.report) return 1;
    std::string error;
    auto catalogue = LoadCatalogue(catalogueName, error);
    if (!catalogue) {
        std::fprintf(stderr, "bench_play: %s\n", error.c_str());
        return 1;
    }
    UseCatalogue(*game.report, catalogue);

    std::vector<LevelFigures> levels(static_cast<size_t>(catalogue->Count()));
    for (size_t i = 0; i < levels.size(); ++i) {
        levels[i].index = static_cast<int>(i);
        levels[i].path = catalogue->GetPath(static_cast<int>(i));
        levels[i].frameSeconds.reserve(60 * 120);
    }
    LevelBot::Options options;
    options.seed = seed;
    LevelBot bot(options);
    HeadlessDriver driver(*game.scene);
    uint64_t botAllocations = 0;
    driver.beforeFrame = [&](int64_t frame) {
        if (EventSystem* events = EventSystem::current()) events->readDeviceInput = false;
        const uint64_t before = bench::Allocations();
        bot.OnFrameStart(frame);
        botAllocations += bench::Allocations() - before;
    };
    PhysicsWorld* physics = PhysicsWorld::Get(game.scene.get());

    const int64_t frameLimit = 60 * 60 * 60;
    int64_t frames = 0;
    int lastLevel = -1;
    int levelFrames = 0;
    // The level whose running ended last: the frames until the next one runs are its end.
    int endingLevel = -1;
    const auto started = Clock::now();
    const double cpuStarted = bench::ProcessCpuSeconds();
    while (!bot.Done() && frames < frameLimit) {
        const int level = RunningLevel();
        const bool played = LevelPlays();
        if (level != lastLevel) levelFrames = 0;
        lastLevel = level;
        const uint64_t allocationsBefore = bench::Allocations();
        const uint64_t botAllocationsBefore = botAllocations;
        const double physicsBefore = physics->SimulationSeconds();
        const double cpuStart = bench::ThreadCpuSeconds();
        const auto frameStart = Clock::now();
        driver.StepFrame();
        const double wallSeconds = Seconds(frameStart, Clock::now());
        const double seconds = bench::ThreadCpuSeconds() - cpuStart;
        const uint64_t allocations =
            bench::Allocations() - allocationsBefore - (botAllocations - botAllocationsBefore);
        const bool plays = played && LevelPlays() && RunningLevel() == level;
        ++frames;
        const bool inCatalogue = level >= 0 && level < static_cast<int>(levels.size());
        const bool warmedUp = inCatalogue && ++levelFrames > LEVEL_WARMUP_FRAMES;
        if (played && !plays) {
            endingLevel = inCatalogue ? level : -1;
            const Corvane::MainSystem* main = Corvane::MainSystem::Singleton();
            if (endingLevel >= 0 && main && !main->IsBlockRestart())
                ++levels[static_cast<size_t>(level)].retries;
        }
        if (plays && warmedUp) {
            LevelFigures& figures = levels[static_cast<size_t>(level)];
            figures.runningAllocations += allocations;
            ++figures.runningFrames;
        } else if (!plays && endingLevel >= 0) {
            LevelFigures& figures = levels[static_cast<size_t>(endingLevel)];
            figures.endAllocations += allocations;
            ++figures.endFrames;
        }
        if (!inCatalogue) continue;
        LevelFigures& figures = levels[static_cast<size_t>(level)];
        if (warmedUp) {
            figures.frameSeconds.push_back(seconds);
            figures.frameTotal += wallSeconds;
            figures.physicsTotal += physics->SimulationSeconds() - physicsBefore;
            figures.allocations += allocations;
            ++figures.timedFrames;
        } else {
            figures.startFrameMax = std::max(figures.startFrameMax, seconds);
        }
        if (levelFrames % 30 == 0)
            figures.peakResidentMb = std::max(figures.peakResidentMb, bench::ResidentMegabytes());
    }
    const double wall = Seconds(started, Clock::now());
    const double cpu = bench::ProcessCpuSeconds() - cpuStarted;
    const double gameSeconds = static_cast<double>(frames) / driver.FrameRate();

    for (const LevelFigures& f : levels) {
        if (f.frameSeconds.empty() && f.runningFrames == 0 && f.endFrames == 0) continue;
        std::printf(
            "level\t%s\t%s\t%zu\t%.4f\t%.4f\t%.3f\t%.2f\t%.1f\t%.3f\t%lld\t%llu\t%lld\t%llu\t%d\n",
            catalogueName.c_str(), f.path.c_str(), f.frameSeconds.size(),
            bench::Percentile(f.frameSeconds, 0.5) * 1e3, bench::Percentile(f.frameSeconds, 0.99) * 1e3,
            f.frameTotal > 0 ? f.physicsTotal / f.frameTotal : 0.0, PerFrame(f.allocations, f.timedFrames),
            f.peakResidentMb, f.startFrameMax * 1e3, static_cast<long long>(f.runningFrames),
            static_cast<unsigned long long>(f.runningAllocations), static_cast<long long>(f.endFrames),
            static_cast<unsigned long long>(f.endAllocations), f.retries);
    }
    int completed = 0;
    for (const auto& r : bot.Results()) completed += r.completed ? 1 : 0;
    std::printf("speed\t%s\t%.2f\t%.3f\t%.1f\t%d\t%d\t%.1f\t%.3f\t%.1f\n", catalogueName.c_str(), gameSeconds,
                wall, wall > 0 ? gameSeconds / wall : 0.0, completed, catalogue->Count(),
                bench::PeakResidentMegabytes(), cpu, cpu > 0 ? gameSeconds / cpu : 0.0);
    if (!bot.Done() || bot.Failed()) {
        std::fprintf(stderr, "bench_play: the bot did not complete every level of %s\n",
                     catalogueName.c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (!bench::LibraryAllocationsCounted()) return 1;
    std::string assets = (std::filesystem::path(__FILE__).parent_path().parent_path() / "assets").string();
    std::string catalogue;
    uint32_t seed = 1;
    bool startup = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--assets" && i + 1 < argc)
            assets = argv[++i];
        else if (arg == "--catalogue" && i + 1 < argc)
            catalogue = argv[++i];
        else if (arg == "--seed" && i + 1 < argc)
            seed = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        else if (arg == "--startup")
            startup = true;
        else {
            std::fprintf(stderr,
                         "usage: bench_play [--assets DIR] [--seed N] (--catalogue NAME | --startup)\n");
            return 2;
        }
    }
    if (!Paths::SetAssetsDir(assets)) {
        Log::Error("no assets folder at " + assets);
        return 1;
    }
    if (startup) return Startup();
    if (catalogue.empty()) {
        std::fprintf(stderr, "bench_play: --catalogue NAME or --startup\n");
        return 2;
    }
    return Play(catalogue, seed);
}
