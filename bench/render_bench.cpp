// Frame cost of the forward renderer on a voxel-heavy scene: 2,000 chunk meshes (about 1 M
// triangles) with shadows. Draw-list building is pure CPU; the full frame runs on whatever GL
// the surfaceless EGL platform offers (llvmpipe here) and is compared with an empty frame.
#include "engine/core/GameObject.h"
#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/OffscreenContext.h"
#include "engine/render/RenderPipeline.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Screen.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <memory>

using namespace engine;

namespace {

// 2000 chunks in rows of 45 fill 44 full rows (1980 chunks) and leave 20 in the last one.
constexpr int CHUNKS_PER_SIDE = 45;
constexpr int CHUNKS = 2000;
// At 12 triangles a cube, a chunk has 42 * 12 = 504 triangles and the whole scene 2000 * 504 =
// 1,008,000.
constexpr int CUBES_PER_CHUNK = 42;

// A chunk of loose voxel cubes with per-vertex colours: ~500 triangles.
std::shared_ptr<Mesh> MakeChunk(uint32_t seed) {
    // Used as a template: its vertices and normals are copied once per loose cube, so the finished
    // chunk is a single mesh.
    auto cube = Mesh::CreateCube(0.25f);
    std::vector<Vector3> v;
    std::vector<Vector3> n;
    std::vector<Color32> c;
    std::vector<uint32_t> idx;
    uint32_t s = seed * 2654435761u + 1;
    // A linear congruential generator on a uint32_t, whose overflow wraps by definition. The shift
    // drops the low eight bits, which repeat with short periods under a power-of-two modulus and
    // would show up in the small remainders taken below. The sequence depends on the seed alone.
    auto next = [&] { return (s = s * 1664525u + 1013904223u) >> 8; };
    for (int i = 0; i < CUBES_PER_CHUNK; ++i) {
        // Offsets are whole multiples of 0.25, up to 1.75 in x and z and 0.75 in y. Cells are
        // drawn without a check for repeats, so two cubes may share one; both stay in the mesh and
        // the triangle count does not vary.
        const Vector3 offset(float(next() % 8) * 0.25f, float(next() % 4) * 0.25f, float(next() % 8) * 0.25f);
        // Red falls in 120..239, green in 80..199 and blue in 60..139, so no sum overflows its
        // byte.
        const Color32 colour(uint8_t(120 + next() % 120), uint8_t(80 + next() % 120),
                             uint8_t(60 + next() % 80));
        // Must be read before this cube's vertices are appended: it shifts the template's indices
        // to the cube's own copy. With N vertices per cube, the third cube starts at 2N.
        const uint32_t base = uint32_t(v.size());
        for (size_t k = 0; k < cube->vertexCount(); ++k) {
            v.push_back(cube->vertices()[k] + offset);
            n.push_back(cube->normals()[k]);
            c.push_back(colour);
        }
        for (uint32_t k : cube->GetTriangles()) idx.push_back(base + k);
    }
    auto mesh = std::make_shared<Mesh>("Chunk");
    mesh->SetVertices(std::move(v));
    mesh->SetNormals(std::move(n));
    mesh->SetColors(std::move(c));
    mesh->SetTriangles(std::move(idx));
    return mesh;
}

// The scene owns the render system, so renderer is a borrowed pointer that dies with it. A null
// context means there is no GL to draw with, either because none was asked for or because setting
// it up failed.
struct VoxelScene {
    std::unique_ptr<Scene> scene;
    RenderSystem* renderer = nullptr;
    std::unique_ptr<OffscreenContext> context;
    int64_t triangles = 0;

    explicit VoxelScene(bool withChunks, bool withContext) {
        Time::Reset();
        Screen::Reset();
        Screen::SetWindowSize(540, 960);
        auto pipeline = std::make_shared<RenderPipelineAsset>("Bench", 2048);
        pipeline->SetShadowDistance(64);
        GraphicsSettings::SetRenderPipelineAsset(pipeline);
        scene = std::make_unique<Scene>("bench");
        renderer = static_cast<RenderSystem*>(scene->AddSystem(std::make_unique<RenderSystem>()));
        if (withContext) {
            // Attaching is tried only once the context exists. If either step fails the context is
            // dropped, and the benchmarks test for that before they submit anything.
            context = std::make_unique<OffscreenContext>();
            if (context->Create() && renderer->AttachContext())
                renderer->SetOutput(context->EnsureFramebuffer(540, 960), 540, 960);
            else
                context.reset();
        }
        GameObject* cam = GameObject::Create("cam");
        cam->SetTag("MainCamera");
        cam->transform()->SetPosition({0, 22, -32});
        cam->transform()->LookAt({0, 0, 4});
        cam->AddComponent<Camera>()->SetFieldOfView(60);
        GameObject* sun = GameObject::Create("sun");
        sun->transform()->SetRotation(Quat::Euler(50, 30, 0));
        sun->AddComponent<Light>();
        if (!withChunks) return;
        auto material = Material::Create("VertexLit");
        for (int i = 0; i < CHUNKS; ++i) {
            GameObject* go = GameObject::Create("chunk");
            // Column i % 45 is centred by subtracting 22, so x runs from -44 to 44; integer
            // division gives the row, so z runs from -20 to 68. Chunk 1999 is column 19 of row 44
            // and lands at (-6, 0, 68). The spacing of 2 equals the eight 0.25 steps of a chunk's
            // width.
            go->transform()->SetPosition({float(i % CHUNKS_PER_SIDE - CHUNKS_PER_SIDE / 2) * 2.0f, 0,
                                          float(i / CHUNKS_PER_SIDE) * 2.0f - 20});
            // Each chunk gets its own mesh, seeded by its index, while all of them share one
            // material.
            auto mesh = MakeChunk(uint32_t(i));
            triangles += int64_t(mesh->TriangleCount());
            go->AddComponent<MeshFilter>(mesh);
            go->AddComponent<MeshRenderer>()->SetSharedMaterial(material);
        }
    }
    ~VoxelScene() {
        // The renderer must let go of the context while both still exist: the scene reset below
        // destroys the renderer, and the context itself goes only after this body, with the
        // members.
        if (context) renderer->DetachContext();
        scene.reset();
        // The pipeline asset is a global setting and would otherwise stay in force after this
        // scene.
        GraphicsSettings::SetRenderPipelineAsset(nullptr);
    }
};

void BM_BuildDrawList_2000Chunks(benchmark::State& state) {
    // Without a context only BuildFrame runs, so no GL work enters the figure.
    VoxelScene s(true, false);
    for (auto _ : state) {
        s.renderer->BuildFrame();
        benchmark::DoNotOptimize(s.renderer->Stats().visibleRenderers);
    }
    state.counters["visible"] = s.renderer->Stats().visibleRenderers;
    state.counters["triangles"] = double(s.triangles);
}
BENCHMARK(BM_BuildDrawList_2000Chunks)->Unit(benchmark::kMillisecond);

// CPU cost of build plus GL submission, without waiting for the rasteriser.
void BM_BuildAndSubmit_2000Chunks(benchmark::State& state) {
    VoxelScene s(true, true);
    if (!s.context) {
        state.SkipWithError("no EGL context");
        return;
    }
    // One untimed frame first, waited for to its end, so that work done only on first use stays
    // out of the measurement.
    s.renderer->BuildFrame();
    s.renderer->SubmitFrame();
    glFinish();
    double build = 0, submit = 0;
    for (auto _ : state) {
        s.renderer->BuildFrame();
        s.renderer->SubmitFrame();
        // The wait for GL is kept off the clock, yet it has to happen: otherwise unfinished frames
        // would queue up and a later submit could stall on them.
        state.PauseTiming();
        glFinish();
        state.ResumeTiming();
        // The renderer's own timings are summed here to split the benchmark's single time into its
        // two halves, averaged per iteration below.
        build += s.renderer->Stats().buildMs;
        submit += s.renderer->Stats().submitMs;
    }
    state.counters["build_ms"] = build / double(state.iterations());
    state.counters["submit_ms"] = submit / double(state.iterations());
    state.counters["draws"] = s.renderer->Stats().drawCalls + s.renderer->Stats().shadowDrawCalls;
}
BENCHMARK(BM_BuildAndSubmit_2000Chunks)->Unit(benchmark::kMillisecond);

// Whole frames, finished by the software rasteriser: the voxel scene and an empty one.
void WholeFrame(benchmark::State& state, bool withChunks) {
    VoxelScene s(withChunks, true);
    if (!s.context) {
        state.SkipWithError("no EGL context");
        return;
    }
    for (auto _ : state) {
        // Step and glFinish are both timed, so the cost of rasterising counts, unlike in the
        // submit benchmark.
        s.scene->Step(1.0f / 60.0f);
        glFinish();
    }
}
void BM_WholeFrame_2000Chunks(benchmark::State& state) {
    WholeFrame(state, true);
}
void BM_WholeFrame_Empty(benchmark::State& state) {
    WholeFrame(state, false);
}
// Whole frames of the full scene are slow, so a longer minimum time gives the average more
// iterations.
BENCHMARK(BM_WholeFrame_2000Chunks)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_WholeFrame_Empty)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
