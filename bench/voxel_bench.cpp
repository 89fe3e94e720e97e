// Building a solid 32 x 32 x 32 voxel figure (216 chunks of 6^3) with meshes and convex colliders,
// and knocking out one chunk of a built figure, with the heap allocations that costs.
#include "engine/core/GameObject.h"
#include "engine/core/Paths.h"
#include "engine/core/Scene.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "voxel/ChunkVoxel.h"
#include "voxel/VoxelGenerator.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
// Counts calls to the replaced operator new from any thread in the program. Readers take the
// difference of two readings, so the absolute value, which includes start-up and the benchmark
// library, does not matter.
std::atomic<long> allocations{0};
}

// GCC takes the malloc and free below for a mismatched new and delete.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t size) {
    // Relaxed order is enough, as the counter guards no other data. The standard array new
    // forwards here and is counted too; direct malloc calls are not.
    allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like exhausted memory, so an empty request asks
    // for one byte.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
// The sized form must be replaced along with the plain one, so that whichever the compiler picks
// frees with the partner of malloc.
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}

namespace {

// Index and red change together along the diagonals: voxel (1, 2, 3) has sum 6, remainder 2, hence
// index 3 and red 120. Side 32 gives 32,768 voxels.
std::vector<engine::VoxVoxel> SolidCube(int side) {
    std::vector<engine::VoxVoxel> voxels;
    for (int x = 0; x < side; ++x)
        for (int y = 0; y < side; ++y)
            for (int z = 0; z < side; ++z)
                voxels.push_back({engine::Vector3Int(x, y, z), uint8_t(1 + (x + y + z) % 4),
                                  engine::Color32{uint8_t(60 * ((x + y + z) % 4)), 120, 200, 255}});
    return voxels;
}

void BM_BuildSolidFigure32(benchmark::State& state) {
    engine::Scene scene;
    const std::vector<engine::VoxVoxel> voxels = SolidCube(32);
    for (auto _ : state) {
        auto* go = engine::GameObject::Create("Figure");
        go->AddComponent<engine::Rigidbody>()->SetIsKinematic(true);
        auto* generator = go->AddComponent<VoxelGenerator>();
        generator->GenerateChunks(voxels, 6);
        // Flushed inside the timed part, so physics work left pending by the build is charged to
        // it.
        engine::PhysicsWorld::Get(&scene)->FlushPending();
        benchmark::DoNotOptimize(generator->MaxHP());
        state.PauseTiming();
        // 32 voxels in chunks of 6 need 6 chunks per axis, the last one partly filled, and 6 * 6 *
        // 6 = 216.
        if (generator->ChunkVoxelObjects().size() != 216) state.SkipWithError("expected 216 chunks");
        // Removed at once and off the clock, so figures do not pile up in the scene from one
        // iteration to the next.
        engine::DestroyImmediate(go);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BuildSolidFigure32)->Unit(benchmark::kMillisecond);

// Hiding a chunk the way the receivers do, then showing it again, on a built figure.
void BM_KnockOutChunk(benchmark::State& state) {
    engine::Scene scene;
    auto* go = engine::GameObject::Create("Figure");
    go->AddComponent<engine::Rigidbody>()->SetIsKinematic(true);
    auto* generator = go->AddComponent<VoxelGenerator>();
    generator->GenerateChunks(SolidCube(32), 6);
    engine::PhysicsWorld::Get(&scene)->FlushPending();
    size_t i = 0;
    long knockOutAllocations = 0;
    for (auto _ : state) {
        // Walks through the chunks in turn and starts over after the last, so the result is not
        // that of one position. The figure must have at least 216 chunks.
        engine::GameObject* chunk = generator->ChunkVoxelObjects()[i++ % 216]->gameObject();
        // The two readings enclose only the hiding and the HasBroken query; showing the chunk
        // again is neither counted nor timed.
        const long before = allocations.load();
        chunk->SetActive(false);
        benchmark::DoNotOptimize(generator->HasBroken());
        knockOutAllocations += allocations.load() - before;
        state.PauseTiming();
        chunk->SetActive(true);
        state.ResumeTiming();
    }
    state.counters["allocs/knock-out"] =
        benchmark::Counter(double(knockOutAllocations) / double(std::max<int64_t>(state.iterations(), 1)));
}
BENCHMARK(BM_KnockOutChunk);

} // namespace

BENCHMARK_MAIN();
