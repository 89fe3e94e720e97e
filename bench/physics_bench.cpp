// One 50 Hz physics step of the reference scene (4 swinging chains of 16 links, 300 convex
// bodies, 8 ragdolls of 11 parts, 4 voxel figures of 72 small boxes, a ground), through our
// layer and through raw Bullet built from the same description, side by side; then both in
// interleaved pairs on one pinned core for a ratio the machine's noise does not swing, and raw
// Bullet's multithreaded world against its single-threaded one. Debian's Bullet has no parallel
// task scheduler, so that last figure only shows the world's overhead; bench/mt, built by
// scripts/physics-mt.sh against a thread-safe Bullet, measures it with threads.
#include "PinnedToCore.h"
#include "ReferenceScene.h"

#include "engine/core/GameObject.h"
#include "engine/core/Layers.h"
#include "engine/core/Paths.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/CharacterJoint.h"
#include "engine/physics/ConfigurableJoint.h"
#include "engine/physics/MeshCollider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"

#include <LinearMath/btThreads.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <vector>

using namespace engine;

namespace {

using bench::DT;
using bench::Link;
using bench::Median;
using bench::Part;
using bench::PinnedToCore;
using bench::RawScene;
using bench::Shape;
using bench::WARMUP_STEPS;

// ---- our layer ------------------------------------------------------------------------------

struct ImpactCounter : Component {
    int hits = 0;
    void OnCollisionEnter(const Collision& c) override { hits += c.contactCount; }
};

struct OurScene {
    std::unique_ptr<Scene> scene;
    PhysicsWorld* world = nullptr;

    OurScene() {
        Time::Reset();
        Physics::ResetSettings();
        Paths::SetAssetsDir(
            (std::filesystem::path(__FILE__).parent_path().parent_path() / "assets").string());
        Physics::LoadSettings();
        scene = std::make_unique<Scene>("bench");
        auto* ground = GameObject::Create("Ground");
        ground->SetLayer(Layers::NameToLayer("Ground"));
        ground->transform()->SetPosition({0, -0.5f, 0});
        ground->AddComponent<BoxCollider>()->SetSize({100, 1, 100});
        const std::vector<Vector3> hull = bench::HullPoints();
        std::vector<Part> parts = bench::ReferenceScene();
        std::vector<GameObject*> objects;
        int chainLayer = Layers::NameToLayer("Chain");
        for (const Part& p : parts) {
            Transform* parent = p.parent >= 0 ? objects[static_cast<size_t>(p.parent)]->transform() : nullptr;
            auto* go = GameObject::Create("Part", parent);
            go->transform()->SetPosition(p.position);
            if (p.chain) go->SetLayer(chainLayer);
            switch (p.shape) {
            case Shape::Box:
                go->AddComponent<BoxCollider>()->SetSize(p.size);
                break;
            case Shape::Capsule: {
                auto* c = go->AddComponent<CapsuleCollider>();
                c->SetRadius(p.size.x);
                c->SetHeight(p.size.y);
                break;
            }
            case Shape::Hull:
                go->AddComponent<MeshCollider>()->SetVertices(hull);
                break;
            }
            go->AddComponent<Rigidbody>()->SetMass(p.mass);
            go->AddComponent<ImpactCounter>();
            objects.push_back(go);
        }
        for (size_t i = 0; i < parts.size(); ++i) {
            const Part& p = parts[i];
            Rigidbody* to = p.connected >= 0
                                ? objects[static_cast<size_t>(p.connected)]->GetComponent<Rigidbody>()
                                : nullptr;
            if (p.link == Link::Chain) {
                auto* j = objects[i]->AddComponent<ConfigurableJoint>();
                j->SetXMotion(JointMotion::Locked);
                j->SetYMotion(JointMotion::Locked);
                j->SetZMotion(JointMotion::Locked);
                j->SetAnchor(p.anchor);
                if (to) j->SetConnectedBody(to);
            } else if (p.link == Link::Character) {
                auto* j = objects[i]->AddComponent<CharacterJoint>();
                j->SetAnchor(p.anchor);
                j->SetConnectedBody(to);
            }
        }
        world = PhysicsWorld::Get(scene.get());
        for (int i = 0; i < WARMUP_STEPS; ++i) world->Simulate(DT);
    }
    ~OurScene() {
        scene.reset();
        Physics::ResetSettings();
    }
};

// Bullet's multithreaded world steps islands through its task scheduler with this many threads.
constexpr int MT_THREADS = 4;

// Steps per run: the scene is rebuilt (outside the timing) once it has run this many.
constexpr int RUN_STEPS = 150;

void BM_PhysicsStep_OurLayer(benchmark::State& state) {
    auto scene = std::make_unique<OurScene>();
    int steps = 0;
    for (auto _ : state) {
        if (steps == RUN_STEPS) {
            state.PauseTiming();
            scene.reset();
            scene = std::make_unique<OurScene>();
            steps = 0;
            state.ResumeTiming();
        }
        scene->world->Simulate(DT);
        ++steps;
    }
    state.counters["bodies"] = scene->world->BodyCount();
    state.counters["pairs"] = scene->world->ContactPairCount();
}

void BM_PhysicsStep_RawBullet(benchmark::State& state) {
    auto scene = std::make_unique<RawScene>();
    int steps = 0;
    for (auto _ : state) {
        if (steps == RUN_STEPS) {
            state.PauseTiming();
            scene.reset();
            scene = std::make_unique<RawScene>();
            steps = 0;
            state.ResumeTiming();
        }
        scene->world.stepSimulation(DT, 0, DT);
        ++steps;
    }
    state.counters["bodies"] = static_cast<double>(scene->bodies.size());
}

double CpuSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

enum class Timing { Cpu, Wall };

// Seconds a step: CPU time keeps the pairs comparable on a busy machine (another process holding
// the core does not count); the multithreaded world is judged on the wall clock, which its
// threads are there to shorten.
template <typename Make, typename Step>
double SecondsPerStep(Make make, Step step, Timing timing) {
    auto scene = make();
    const double cpuStarted = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    const auto wallStarted = std::chrono::steady_clock::now();
    for (int i = 0; i < RUN_STEPS; ++i) step(*scene);
    const double seconds =
        timing == Timing::Cpu
            ? CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - cpuStarted
            : std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStarted).count();
    return seconds / RUN_STEPS;
}

constexpr int PAIRS = 5;
// Runs of each side per pair; each run is a fresh scene of RUN_STEPS steps.
constexpr int RUNS_PER_PAIR = 4;

// Both sides of a pair take turns going first, so neither always inherits a warm or cold cache.
template <typename A, typename B>
void InterleavedPairs(benchmark::State& state, A first, B second, const char* ratioName) {
    const PinnedToCore pin;
    std::vector<double> ratios, firstTimes, secondTimes;
    for (auto _ : state) {
        for (int pair = 0; pair < PAIRS; ++pair) {
            double a = 0, b = 0;
            for (int run = 0; run < RUNS_PER_PAIR; ++run) {
                if ((pair + run) % 2 == 0) {
                    a += first();
                    b += second();
                } else {
                    b += second();
                    a += first();
                }
            }
            firstTimes.push_back(a / RUNS_PER_PAIR);
            secondTimes.push_back(b / RUNS_PER_PAIR);
            ratios.push_back(a / b);
        }
    }
    state.counters[ratioName] = Median(ratios);
    state.counters["ratio_min"] = *std::min_element(ratios.begin(), ratios.end());
    state.counters["ratio_max"] = *std::max_element(ratios.begin(), ratios.end());
    state.counters["first_ms"] = Median(firstTimes) * 1e3;
    state.counters["second_ms"] = Median(secondTimes) * 1e3;
    state.counters["cpu"] = pin.cpu;
}

double OurStep() {
    return SecondsPerStep([] { return std::make_unique<OurScene>(); },
                          [](OurScene& s) { s.world->Simulate(DT); }, Timing::Cpu);
}
double RawStep(Timing timing) {
    return SecondsPerStep([] { return std::make_unique<RawScene>(); },
                          [](RawScene& s) { s.world.stepSimulation(DT, 0, DT); }, timing);
}
double RawMtStep() {
    return SecondsPerStep([] { return std::make_unique<RawScene>(bench::WorldSetup{MT_THREADS}); },
                          [](RawScene& s) { s.world.stepSimulation(DT, 0, DT); }, Timing::Wall);
}

// Our layer's cost over raw Bullet's on the reference scene: the median of five pairs.
void BM_PhysicsStep_OurLayerOverRawBullet_Interleaved(benchmark::State& state) {
    InterleavedPairs(
        state, OurStep, [] { return RawStep(Timing::Cpu); }, "ratio_median");
}

// Single-threaded raw Bullet's cost over the multithreaded world's (islands stepped through the
// task scheduler with MT_THREADS threads): the speed-up, as the median of five pairs. Not pinned:
// the threads need cores of their own. `threaded` is 0 when this Bullet has no parallel task
// scheduler (built without BT_THREADSAFE), and the world then runs its islands one by one;
// `repeatable` is 1 when two multithreaded runs end in the same poses.
void BM_PhysicsStep_RawBulletOverMt_Interleaved(benchmark::State& state) {
    btITaskScheduler* parallel = btCreateDefaultTaskScheduler();
    btITaskScheduler* scheduler = parallel ? parallel : btGetSequentialTaskScheduler();
    scheduler->setNumThreads(MT_THREADS);
    btSetTaskScheduler(scheduler);
    std::vector<double> ratios, rawTimes, mtTimes;
    for (auto _ : state) {
        for (int pair = 0; pair < PAIRS; ++pair) {
            double raw = 0, mt = 0;
            for (int run = 0; run < RUNS_PER_PAIR; ++run) {
                if ((pair + run) % 2 == 0) {
                    raw += RawStep(Timing::Wall);
                    mt += RawMtStep();
                } else {
                    mt += RawMtStep();
                    raw += RawStep(Timing::Wall);
                }
            }
            rawTimes.push_back(raw / RUNS_PER_PAIR);
            mtTimes.push_back(mt / RUNS_PER_PAIR);
            ratios.push_back(raw / mt);
        }
    }
    uint64_t checksums[2] = {};
    for (uint64_t& checksum : checksums) {
        RawScene scene(bench::WorldSetup{MT_THREADS});
        for (int i = 0; i < RUN_STEPS; ++i) scene.world.stepSimulation(DT, 0, DT);
        checksum = scene.Checksum();
    }
    state.counters["speedup_median"] = Median(ratios);
    state.counters["raw_ms"] = Median(rawTimes) * 1e3;
    state.counters["mt_ms"] = Median(mtTimes) * 1e3;
    state.counters["threads"] = btGetTaskScheduler()->getNumThreads();
    state.counters["threaded"] = parallel != nullptr ? 1 : 0;
    state.counters["repeatable"] = checksums[0] == checksums[1] ? 1 : 0;
    btSetTaskScheduler(btGetSequentialTaskScheduler());
}

} // namespace

BENCHMARK(BM_PhysicsStep_RawBullet)->Unit(benchmark::kMillisecond)->Iterations(1500)->Repetitions(3);
BENCHMARK(BM_PhysicsStep_OurLayer)->Unit(benchmark::kMillisecond)->Iterations(1500)->Repetitions(3);
BENCHMARK(BM_PhysicsStep_OurLayerOverRawBullet_Interleaved)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_PhysicsStep_RawBulletOverMt_Interleaved)->Unit(benchmark::kSecond)->Iterations(1);

BENCHMARK_MAIN();
