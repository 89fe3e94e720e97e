// One full 60 Hz frame of the game, headless (gameplay and physics), in each heavy level with
// four slash men in flight: a recorded session of four drags (down, up and both sweeps) is
// replayed, and only the frames while all four rigs fly are timed. Each frame is timed on its
// own (CPU time, so that another process holding the core does not count as frame cost; the wall
// time is reported beside it), with the allocations it made. Warming up is not counted: the first
// second of play, and on until the first round of rigs is back in its pool and out again (pools
// filled, first sounds loaded). After it the frames that replay the drags between rounds are
// counted too, apart. Counted is every operator new; Bullet and SQLite allocate through the
// engine's free lists, which take their new blocks with operator new, so a block of theirs counts
// when it really comes from the heap (bullet_allocs: those of Bullet).
#include "Catalogue.h"
#include "CountingBullet.h"
#include "CountingNew.h"
#include "CountingSqlite.h"
#include "FrameStats.h"
#include "GameSetup.h"
#include "RunReport.h"

#include "engine/app/HeadlessDriver.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Paths.h"
#include "engine/core/Scene.h"
#include "engine/core/Settings.h"
#include "engine/core/Time.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/Screen.h"
#include "engine/ui/EventSystem.h"
#include "framework/LevelMasterData.h"
#include "framework/MainSystem.h"
#include "slash/LocalLevel.h"
#include "slash/SlashMan.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace engine;

namespace {

// The heavy levels by resource path, heaviest first: a new heavy level is one more line.
const char* const HEAVY_LEVELS[] = {
    "Levels/V14_1/Level06",
    "Levels/V14_1/Level18", // the block king with his block waves and two mobs
};
constexpr int SLASH_COUNT = 4;
constexpr int START_FRAME_LIMIT = 240;
constexpr int FINISH_FRAME_LIMIT = 600;
// One second at 60 Hz.
constexpr int WARM_UP_FRAMES = 60;

// One pointer event per frame, in the 1080 x 1920 reference with y from the top.
struct PointerStep {
    PointerAction action;
    Vector2 ref;
};

// Four drags back to back: press, drag, release for each, one event a frame.
std::vector<PointerStep> RecordedSession() {
    const Vector2 drags[SLASH_COUNT][2] = {
        {{540, 700}, {540, 1500}},  // down slash through the middle
        {{400, 1500}, {400, 750}},  // up slash on the left
        {{200, 1100}, {880, 1100}}, // sweep from the left
        {{880, 1000}, {200, 1000}}, // sweep from the right
    };
    std::vector<PointerStep> events;
    for (const auto& d : drags) {
        events.push_back({PointerAction::Down, d[0]});
        events.push_back({PointerAction::Move, (d[0] + d[1]) * 0.5f});
        events.push_back({PointerAction::Move, d[1]});
        events.push_back({PointerAction::Up, d[1]});
    }
    return events;
}

Vector2 Pixel(Vector2 ref) {
    const float sx = static_cast<float>(Screen::width()) / 1080.0f;
    const float sy = static_cast<float>(Screen::height()) / 1920.0f;
    return {ref.x * sx, static_cast<float>(Screen::height()) - ref.y * sy};
}

// The game scene opened on one level (a catalogue of that level alone), with its own user data
// folder.
class Session {
public:
    explicit Session(const std::string& levelPath) {
        char pattern[] = "/tmp/chainslash-bench-XXXXXX";
        dataDir = mkdtemp(pattern);
        Paths::SetUserDataDir(dataDir);
        Settings::Reset();
        Time::Reset();
        Settings::SetInt(Corvane::MainSystem::LEVEL_INDEX_KEY, 0);
        scene = std::make_unique<Scene>("Game");
        RunReport* report = BuildGame(*scene);
        ok = report != nullptr;
        if (ok) {
            auto catalogue = std::make_shared<Corvane::LevelMasterData>();
            catalogue->leveList = {levelPath};
            UseCatalogue(*report, catalogue);
        }
        driver = std::make_unique<HeadlessDriver>(*scene);
        for (int i = 0; ok && i < START_FRAME_LIMIT && !InLevel(); ++i) driver->StepFrame();
        // The level's Start runs on its first frame.
        driver->Run(2);
        ok = ok && InLevel();
    }
    ~Session() {
        driver.reset();
        scene.reset();
        Settings::Reset();
        std::filesystem::remove_all(dataDir);
    }

    bool InLevel() const {
        const LocalLevel* level = Level();
        const Corvane::MainSystem* main = Corvane::MainSystem::Singleton();
        return level && !main->IsLoading() && main->CurrentLevelIndex() == 0 && !level->IsFinished();
    }
    static LocalLevel* Level() {
        const Corvane::MainSystem* main = Corvane::MainSystem::Singleton();
        Corvane::ILevel* level = main ? main->CurrentLevel() : nullptr;
        return level ? level->sceneObject()->GetComponent<LocalLevel>() : nullptr;
    }
    // Into a kept list: the harness must not allocate in the frames it counts.
    int RigsInFlight() {
        const LocalLevel* level = Level();
        rigs.clear();
        if (level) level->GetComponentsInChildren(rigs);
        return static_cast<int>(rigs.size());
    }
    // Replays the four drags once the rigs in flight are back; false when they did not put four
    // rigs in the air. Counts the frames it stepped.
    bool Launch() {
        for (int i = 0; i < FINISH_FRAME_LIMIT && RigsInFlight() > 0; ++i) Frame();
        static const std::vector<PointerStep> drags = RecordedSession();
        for (const PointerStep& e : drags) {
            EventSystem::current()->FeedPointer(0, Pixel(e.ref), e.action);
            Frame();
        }
        return RigsInFlight() == SLASH_COUNT;
    }
    void Frame() {
        driver->StepFrame();
        ++frames;
    }
    int64_t Frames() const { return frames; }
    double PhysicsSeconds() const { return PhysicsWorld::Get(scene.get())->SimulationSeconds(); }

    bool ok = false;

private:
    std::string dataDir;
    std::unique_ptr<Scene> scene;
    std::unique_ptr<HeadlessDriver> driver;
    int64_t frames = 0;
    std::vector<SlashMan*> rigs;
};

// Frame figures of one run; the samples are reserved ahead so that keeping them allocates
// nothing between frames.
struct FrameSample {
    // CPU time of each frame (the cost), and its wall time.
    std::vector<double> frameSeconds;
    std::vector<double> wallSeconds;
    double physicsSeconds = 0;
    uint64_t allocations = 0;
    int64_t framesWithAllocation = 0;
    // Of those, the ones made on other threads (the clip loader) while the frame ran.
    uint64_t otherThreadAllocations = 0;
    // Of those, the blocks Bullet took from the heap.
    uint64_t bulletAllocations = 0;
    // The frames between rounds that replay the drags, and what they allocated.
    int64_t launchFrames = 0;
    uint64_t launchAllocations = 0;
};

void BM_GameFrame_FourSlashesInFlight(benchmark::State& state, const std::string& levelPath) {
    PrepareGame();
    auto session = std::make_unique<Session>(levelPath);
    if (!session->ok || !session->Launch()) {
        state.SkipWithError("the level did not start with four slashes in flight");
        return;
    }
    FrameSample sample;
    sample.frameSeconds.reserve(1 << 20);
    sample.wallSeconds.reserve(1 << 20);
    int64_t sessions = 1;
    int64_t launches = 1;
    // Four rigs in flight again; false when the replayed drags did not manage it. A finished level
    // is opened again, and that load is not counted.
    auto relaunch = [&](bool counted) {
        if (!session->InLevel()) {
            session.reset();
            session = std::make_unique<Session>(levelPath);
            ++sessions;
        }
        const uint64_t allocationsBefore = bench::Allocations();
        const int64_t framesBefore = session->Frames();
        const bool launched = session->ok && session->Launch();
        ++launches;
        if (counted) {
            sample.launchAllocations += bench::Allocations() - allocationsBefore;
            sample.launchFrames += session->Frames() - framesBefore;
        }
        return launched;
    };
    for (int i = 0; i < WARM_UP_FRAMES || launches < 2; ++i) {
        if ((session->RigsInFlight() < SLASH_COUNT || !session->InLevel()) && !relaunch(false)) {
            state.SkipWithError("the replayed drags did not put four slashes in flight");
            return;
        }
        session->Frame();
    }
    for (auto _ : state) {
        if ((session->RigsInFlight() < SLASH_COUNT || !session->InLevel()) && !relaunch(true)) {
            state.SkipWithError("the replayed drags did not put four slashes in flight");
            break;
        }
        const uint64_t allocationsBefore = bench::Allocations();
        const uint64_t ownAllocationsBefore = bench::ThreadAllocations();
        const uint64_t bulletBefore = bench::BulletHeapAllocations();
        const double physicsBefore = session->PhysicsSeconds();
        const double cpuStarted = bench::ThreadCpuSeconds();
        const auto started = std::chrono::steady_clock::now();
        session->Frame();
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        const double seconds = bench::ThreadCpuSeconds() - cpuStarted;
        const uint64_t allocations = bench::Allocations() - allocationsBefore;
        const uint64_t ownAllocations = bench::ThreadAllocations() - ownAllocationsBefore;
        sample.bulletAllocations += bench::BulletHeapAllocations() - bulletBefore;
        state.SetIterationTime(seconds);
        if (sample.frameSeconds.size() < sample.frameSeconds.capacity()) {
            sample.frameSeconds.push_back(seconds);
            sample.wallSeconds.push_back(wall);
        }
        sample.physicsSeconds += session->PhysicsSeconds() - physicsBefore;
        sample.allocations += allocations;
        sample.framesWithAllocation += allocations > 0 ? 1 : 0;
        sample.otherThreadAllocations += allocations > ownAllocations ? allocations - ownAllocations : 0;
    }
    if (sample.frameSeconds.empty()) return;
    const double frames = static_cast<double>(sample.frameSeconds.size());
    state.counters["median_ms"] = bench::Percentile(sample.frameSeconds, 0.5) * 1e3;
    state.counters["p99_ms"] = bench::Percentile(sample.frameSeconds, 0.99) * 1e3;
    state.counters["wall_median_ms"] = bench::Percentile(sample.wallSeconds, 0.5) * 1e3;
    state.counters["wall_p99_ms"] = bench::Percentile(sample.wallSeconds, 0.99) * 1e3;
    double wallTotal = 0;
    for (double s : sample.wallSeconds) wallTotal += s;
    // The physics world times its steps on the wall clock.
    state.counters["physics_share"] = wallTotal > 0 ? sample.physicsSeconds / wallTotal : 0;
    state.counters["allocs_per_frame"] = static_cast<double>(sample.allocations) / frames;
    state.counters["frames_allocating"] = static_cast<double>(sample.framesWithAllocation);
    state.counters["other_thread_allocs"] = static_cast<double>(sample.otherThreadAllocations);
    state.counters["bullet_allocs"] = static_cast<double>(sample.bulletAllocations);
    state.counters["launch_allocs_per_frame"] =
        sample.launchFrames > 0 ? static_cast<double>(sample.launchAllocations) / sample.launchFrames : 0;
    state.counters["launch_frames"] = static_cast<double>(sample.launchFrames);
    state.counters["peak_rss_mb"] = bench::PeakResidentMegabytes();
    state.counters["sessions"] = static_cast<double>(sessions);
    // Each launch is a round of four slashes; the timed frames all start with four in flight.
    state.counters["launches"] = static_cast<double>(launches);
}

} // namespace

// The assets come from --assets <dir>, else from the source tree this file sits in.
int main(int argc, char** argv) {
    if (!bench::LibraryAllocationsCounted()) return 1;
    std::string assets = (std::filesystem::path(__FILE__).parent_path().parent_path() / "assets").string();
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::string(argv[i]) == "--assets" && i + 1 < argc)
            assets = argv[++i];
        else
            rest.push_back(argv[i]);
    }
    if (!Paths::SetAssetsDir(assets)) {
        Log::Error("no assets folder at " + assets);
        return 1;
    }
    int restCount = static_cast<int>(rest.size());
    for (const char* level : HEAVY_LEVELS)
        benchmark::RegisterBenchmark(("BM_GameFrame_FourSlashesInFlight/" + std::string(level)).c_str(),
                                     [path = std::string(level)](benchmark::State& state) {
                                         BM_GameFrame_FourSlashesInFlight(state, path);
                                     })
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->MinTime(3.0);
    benchmark::Initialize(&restCount, rest.data());
    if (benchmark::ReportUnrecognizedArguments(restCount, rest.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
