// Bullet's multithreaded world (islands, narrow phase and integration spread over Bullet's own
// task scheduler) against the single-threaded world on the reference scene, both from one
// thread-safe Bullet built by scripts/physics-mt.sh: the speed-up on the wall clock in interleaved
// pairs, where a step's time goes, the scene's islands, and whether the multithreaded world
// repeats its own poses and the single-threaded world's, step by step.
#include "../PinnedToCore.h"
#include "../ReferenceScene.h"

#include <LinearMath/btQuickprof.h>
#include <LinearMath/btThreads.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <sched.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using bench::Median;
using bench::PinnedToCore;
using bench::RawScene;

// Steps per timed run, each run on a fresh scene.
constexpr int RUN_STEPS = 150;
constexpr int PAIRS = 5;
// Runs of each side per pair.
constexpr int RUNS_PER_PAIR = 4;
// Steps the determinism checks compare, from the scene's first step.
constexpr int CHECK_STEPS = 300;
// Times each pair of runs is repeated: a race shows only now and then.
constexpr int CHECK_TRIALS = 4;

// Bullet's default scheduler starts its worker threads once, with the affinity the process has
// then, so the pinned single-threaded runs below never narrow the workers' cores.
btITaskScheduler* Scheduler() {
    static btITaskScheduler* scheduler = [] {
        btITaskScheduler* made = btCreateDefaultTaskScheduler();
        if (made) btSetTaskScheduler(made);
        return made;
    }();
    return scheduler;
}

using World = bench::WorldSetup;

// Bullet's default scheduler rebuilds its job-stealing lists in setNumThreads while workers that
// have just run out of jobs may still be walking them, which crashes now and then: let them fall
// asleep first.
void SetThreads(int threads) {
    if (Scheduler()->getNumThreads() == threads) return;
    Scheduler()->sleepWorkerThreadsHint();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    Scheduler()->setNumThreads(threads);
}

// Makes the scene with the scheduler at its most threads (see RawScene), then runs its warm-up
// with the world's own.
RawScene* Make(std::unique_ptr<RawScene>& scene, World world, int warmup) {
    SetThreads(Scheduler()->getMaxNumThreads());
    scene = std::make_unique<RawScene>(world, 0);
    SetThreads(std::max(world.threads, 1));
    for (int i = 0; i < warmup; ++i) scene->Step();
    return scene.get();
}

// Wall-clock seconds a step of a fresh scene; the single-threaded world runs pinned to one core.
double SecondsPerStep(World world) {
    std::unique_ptr<RawScene> scene;
    Make(scene, world, bench::WARMUP_STEPS);
    std::unique_ptr<PinnedToCore> pin;
    if (world.threads == 0) pin = std::make_unique<PinnedToCore>();
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < RUN_STEPS; ++i) scene->Step();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() / RUN_STEPS;
}

// The first step after which the two worlds' poses differ, -1 when they agree for CHECK_STEPS;
// `body` gets the first differing body's index (0 is the ground, then the scene's parts in order).
int FirstDivergentStep(World worldA, World worldB, int& body) {
    std::unique_ptr<RawScene> ownedA, ownedB;
    RawScene& a = *Make(ownedA, worldA, 0);
    RawScene& b = *Make(ownedB, worldB, 0);
    body = -1;
    for (int step = 1; step <= CHECK_STEPS; ++step) {
        SetThreads(std::max(worldA.threads, 1));
        a.Step();
        SetThreads(std::max(worldB.threads, 1));
        b.Step();
        if (a.Checksum() != b.Checksum()) {
            body = a.FirstDifferentBody(b);
            return step;
        }
    }
    return -1;
}

// The earliest divergence over CHECK_TRIALS repeats, and how many repeats diverged.
void CountDivergence(benchmark::State& state, const char* name, World a, World b) {
    int earliest = -1, earliestBody = -1, diverged = 0;
    for (int trial = 0; trial < CHECK_TRIALS; ++trial) {
        int body = -1;
        const int step = FirstDivergentStep(a, b, body);
        if (step < 0) continue;
        ++diverged;
        if (earliest < 0 || step < earliest) {
            earliest = step;
            earliestBody = body;
        }
    }
    const std::string prefix = name;
    state.counters[prefix + "_diverged"] = diverged;
    state.counters[prefix + "_step"] = earliest;
    state.counters[prefix + "_body"] = earliestBody;
}

// Single-threaded raw Bullet's step time over the multithreaded world's with the first argument's
// threads (the second and third: WorldSetup's batched and ordered): the median of five
// interleaved pairs, each side going first in turn. The single-threaded side runs pinned to one
// core, the multithreaded one on the process's cores.
void BM_PhysicsStep_RawBulletOverMt_Interleaved(benchmark::State& state) {
    const World mtWorld{static_cast<int>(state.range(0)), state.range(1) != 0, state.range(2) != 0};
    const World single{0};
    if (!Scheduler()) {
        state.SkipWithError("this Bullet has no parallel task scheduler (built without BT_THREADSAFE)");
        return;
    }
    std::vector<double> ratios, rawTimes, mtTimes;
    for (auto _ : state) {
        for (int pair = 0; pair < PAIRS; ++pair) {
            double raw = 0, mt = 0;
            for (int run = 0; run < RUNS_PER_PAIR; ++run) {
                if ((pair + run) % 2 == 0) {
                    raw += SecondsPerStep(single);
                    mt += SecondsPerStep(mtWorld);
                } else {
                    mt += SecondsPerStep(mtWorld);
                    raw += SecondsPerStep(single);
                }
            }
            rawTimes.push_back(raw / RUNS_PER_PAIR);
            mtTimes.push_back(mt / RUNS_PER_PAIR);
            ratios.push_back(raw / mt);
        }
    }
    uint64_t checksums[3] = {};
    for (int i = 0; i < 3; ++i) {
        std::unique_ptr<RawScene> scene;
        Make(scene, i < 2 ? mtWorld : single, bench::WARMUP_STEPS);
        for (int step = 0; step < RUN_STEPS; ++step) scene->Step();
        checksums[i] = scene->Checksum();
    }
    cpu_set_t cores;
    CPU_ZERO(&cores);
    sched_getaffinity(0, sizeof cores, &cores);
    state.counters["speedup_median"] = Median(ratios);
    state.counters["speedup_min"] = *std::min_element(ratios.begin(), ratios.end());
    state.counters["speedup_max"] = *std::max_element(ratios.begin(), ratios.end());
    state.counters["raw_ms"] = Median(rawTimes) * 1e3;
    state.counters["mt_ms"] = Median(mtTimes) * 1e3;
    state.counters["threads"] = mtWorld.threads;
    state.counters["batched"] = mtWorld.batched ? 1 : 0;
    state.counters["ordered"] = mtWorld.ordered ? 1 : 0;
    state.counters["cores"] = CPU_COUNT(&cores);
    state.counters["threaded"] = 1;
    state.counters["repeatable"] = checksums[0] == checksums[1] ? 1 : 0;
    state.counters["matches_single"] = checksums[0] == checksums[2] ? 1 : 0;
}

// The scene's islands over a run of the single-threaded world (the multithreaded world builds
// the same islands): the mean count, the mean of those awake, and the largest seen.
void BM_ReferenceScene_Islands(benchmark::State& state) {
    double islands = 0, awake = 0;
    int largest = 0, steps = 0;
    for (auto _ : state) {
        RawScene scene(World{}, 0);
        for (int i = 0; i < bench::WARMUP_STEPS + RUN_STEPS; ++i) {
            scene.Step();
            if (i < bench::WARMUP_STEPS) continue;
            const bench::IslandCount count = scene.Islands();
            islands += count.islands;
            awake += count.awake;
            largest = std::max(largest, count.largest);
            ++steps;
        }
    }
    state.counters["islands_mean"] = islands / steps;
    state.counters["awake_mean"] = awake / steps;
    state.counters["largest_island"] = largest;
}

// Bullet's profile zones (its BT_PROFILE scopes call these hooks on every thread), timed on the
// thread that steps the world while `recording`, three zones deep: the single step, its phases
// and their parts.
namespace zones {
constexpr size_t DEPTH = 3;
thread_local bool recording = false;
std::vector<std::pair<const char*, std::chrono::steady_clock::time_point>> open;
std::map<std::string, double> seconds;

void Enter(const char* name) {
    if (recording) open.emplace_back(name, std::chrono::steady_clock::now());
}
void Leave() {
    if (!recording || open.empty()) return;
    if (open.size() <= DEPTH) {
        seconds[open.back().first] +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - open.back().second).count();
    }
    open.pop_back();
}
} // namespace zones

// Where a step's time goes, single-threaded (pinned, first argument 0) or in the multithreaded
// world with the first argument's threads (the second: WorldSetup's batched): what stays serial
// bounds the speed-up threads can give.
void BM_PhysicsStep_Phases(benchmark::State& state) {
    const World world{static_cast<int>(state.range(0)), state.range(1) != 0};
    if (world.threads > 0 && !Scheduler()) {
        state.SkipWithError("this Bullet has no parallel task scheduler (built without BT_THREADSAFE)");
        return;
    }
    for (auto _ : state) {
        std::unique_ptr<RawScene> scene;
        Make(scene, world, bench::WARMUP_STEPS);
        std::unique_ptr<PinnedToCore> pin;
        if (world.threads == 0) pin = std::make_unique<PinnedToCore>();
        zones::seconds.clear();
        btEnterProfileZoneFunc* enterBefore = btGetCurrentEnterProfileZoneFunc();
        btLeaveProfileZoneFunc* leaveBefore = btGetCurrentLeaveProfileZoneFunc();
        btSetCustomEnterProfileZoneFunc(zones::Enter);
        btSetCustomLeaveProfileZoneFunc(zones::Leave);
        zones::recording = true;
        for (int i = 0; i < RUN_STEPS; ++i) scene->Step();
        zones::recording = false;
        btSetCustomEnterProfileZoneFunc(enterBefore);
        btSetCustomLeaveProfileZoneFunc(leaveBefore);
    }
    for (const auto& [zone, seconds] : zones::seconds) {
        std::string name = zone;
        std::replace(name.begin(), name.end(), ' ', '_');
        state.counters[name + "_ms"] = seconds * 1e3 / RUN_STEPS;
    }
}

// Step-by-step comparison of poses over CHECK_STEPS from the first step. `<pair>_step` is the
// earliest step whose poses differ (-1: none did in any trial), `<pair>_diverged` the trials that
// differed, `<pair>_body` the first differing body there. The single-threaded world against
// itself is the control: it must never diverge, or the comparison itself is at fault.
void BM_MtWorld_Determinism(benchmark::State& state) {
    if (!Scheduler()) {
        state.SkipWithError("this Bullet has no parallel task scheduler (built without BT_THREADSAFE)");
        return;
    }
    const World single{0}, mt1{1}, mt2{2}, mt4{4}, mt8{8}, mt4Unbatched{4, false};
    const World ordered1{1, true, true}, ordered2{2, true, true}, ordered4{4, true, true},
        ordered8{8, true, true};
    for (auto _ : state) {
        CountDivergence(state, "single_single", single, single);
        CountDivergence(state, "mt1_mt1", mt1, mt1);
        CountDivergence(state, "mt4_mt4", mt4, mt4);
        CountDivergence(state, "mt4unbatched_mt4unbatched", mt4Unbatched, mt4Unbatched);
        CountDivergence(state, "mt2_mt4", mt2, mt4);
        CountDivergence(state, "mt8_mt4", mt8, mt4);
        CountDivergence(state, "mt1_single", mt1, single);
        CountDivergence(state, "mt4_single", mt4, single);
        CountDivergence(state, "ordered4_ordered4", ordered4, ordered4);
        CountDivergence(state, "ordered2_ordered4", ordered2, ordered4);
        CountDivergence(state, "ordered8_ordered4", ordered8, ordered4);
        CountDivergence(state, "ordered1_ordered4", ordered1, ordered4);
        CountDivergence(state, "ordered4_single", ordered4, single);
    }
    state.counters["trials"] = CHECK_TRIALS;
    state.counters["steps"] = CHECK_STEPS;
}

} // namespace

BENCHMARK(BM_ReferenceScene_Islands)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_PhysicsStep_Phases)
    ->ArgNames({"threads", "batched"})
    ->Args({0, 1})
    ->Args({4, 1})
    ->Args({4, 0})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
BENCHMARK(BM_MtWorld_Determinism)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_PhysicsStep_RawBulletOverMt_Interleaved)
    ->ArgNames({"threads", "batched", "ordered"})
    ->Args({2, 1, 0})
    ->Args({4, 1, 0})
    ->Args({8, 1, 0})
    ->Args({4, 0, 0})
    ->Args({4, 1, 1})
    ->Args({4, 0, 1})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

BENCHMARK_MAIN();
