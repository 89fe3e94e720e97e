// Frame dispatch, routine resumption and instantiation costs of the engine core.
#include "engine/core/GameObject.h"
#include "engine/core/Routine.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
// Measures a scene step over 10,000 components, a resume pass over 10,000 waiting routines and the
// copying of a 200-object tree. The replaced operator new adds to this counter, and the routine
// benchmark reads it before and after each pass to get the allocations of that pass alone. Each
// benchmark resets the engine's time and builds its own scene before its timed loop.
std::atomic<long> g_allocations{0};
}

// Counts heap allocations so the routine benchmark can show there are none per resume.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like exhausted memory here, so an empty request
    // asks for one byte.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
#pragma GCC diagnostic pop

using namespace engine;

namespace {

class Spin : public Component {
public:
    void Update() override { angle += rate * Time::deltaTime(); }
    float angle = 0;
    float rate = 1;
};

class Waiter : public Component {};

Routine WaitForever(int& resumes) {
    for (;;) {
        // The wait is shorter than the 1/60 s frame (0.0167 s) of the benchmark, so one frame is
        // enough for it to run out. The count rises only after a resume; reaching the first yield
        // adds nothing.
        co_yield WaitForSeconds(0.01f);
        ++resumes;
    }
}

void BM_UpdateDispatch10k(benchmark::State& state) {
    Time::Reset();
    Scene scene;
    for (int i = 0; i < 100; ++i) {
        GameObject* holder = GameObject::Create("holder");
        for (int j = 0; j < 100; ++j) holder->AddComponent<Spin>();
    }
    // An untimed first step keeps one-time work out of the measurement.
    scene.Step(1 / 60.0f);
    for (auto _ : state) scene.Step(1 / 60.0f);
    state.counters["components"] = 10000;
}
BENCHMARK(BM_UpdateDispatch10k)->Unit(benchmark::kMicrosecond);

void BM_RoutineResume10k(benchmark::State& state) {
    Time::Reset();
    Scene scene;
    int resumes = 0;
    GameObject* holder = GameObject::Create("holder");
    auto* host = holder->AddComponent<Waiter>();
    for (int i = 0; i < 10000; ++i) host->StartRoutine(WaitForever(resumes));
    Time::BeginFrame(1 / 60.0f);
    scene.Routines().ResumePass();
    long allocations = 0;
    for (auto _ : state) {
        Time::BeginFrame(1 / 60.0f);
        // Sampled after BeginFrame, so only allocations made inside the resume pass are counted.
        long before = g_allocations.load();
        scene.Routines().ResumePass();
        allocations += g_allocations.load() - before;
    }
    // The extra 1 is the pass made before the loop, whose resumes are in the total too: with 99
    // iterations the divisor is 100.
    state.counters["resumes_per_pass"] =
        static_cast<double>(resumes) / static_cast<double>(state.iterations() + 1);
    state.counters["allocs_per_pass"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RoutineResume10k)->Unit(benchmark::kMicrosecond);

// Three components per object: the transform plus two.
class Part : public Component {
public:
    Handle<Part> neighbour;
    float weight = 1;
    // Hands the handle to the remap when objects are copied, so that a reference within the tree
    // can be redirected to the copy.
    void RemapReferences(const ObjectRemap& remap) override { remap.Remap(neighbour); }
};
class Tag : public Component {};

void BM_Instantiate200Objects600Components(benchmark::State& state) {
    Time::Reset();
    Scene scene;
    GameObject* root = GameObject::Create("root");
    root->AddComponent<Part>();
    root->AddComponent<Tag>();
    std::vector<GameObject*> all{root};
    for (int i = 1; i < 200; ++i) {
        // Gives each node up to four children: nodes 1 to 4 hang from node 0, node 5 from node 1
        // and node 199 from node 49.
        GameObject* parent = all[static_cast<size_t>(i - 1) / 4];
        GameObject* go = GameObject::Create("node", parent->transform());
        go->AddComponent<Part>()->neighbour = parent->GetComponent<Part>();
        go->AddComponent<Tag>();
        all.push_back(go);
    }
    root->SetActive(false);
    for (auto _ : state) {
        GameObject* copy = Instantiate(root);
        benchmark::DoNotOptimize(copy);
        state.PauseTiming();
        // Destroying the copy while paused leaves only the copying timed and keeps copies from
        // piling up in the scene.
        DestroyImmediate(copy);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Instantiate200Objects600Components)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
