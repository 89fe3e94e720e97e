// Eight human characters struck in one frame: the frame of the hits and the frames of their
// ragdoll switch and first breaks, headless (gameplay and physics).
#include "GameSetup.h"
#include "characters/FragileRagdoll.h"
#include "engine/core/GameObject.h"
#include "engine/core/Paths.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/data/Prefab.h"
#include "engine/data/Resources.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "framework/CoroutioneManager.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {
// Times the frame in which a row of characters is struck, together with the two steps after it.
// Each iteration builds its own scene and steps it once with the timer paused, times the attack
// calls and the fixed steps, then pauses again to destroy the scene, so no iteration inherits
// characters that were already hit.
constexpr int CHARACTER_COUNT = 8;
// The hit frame and the frames until the delayed ragdoll step has run.
constexpr int TIMED_FRAMES = 3;

void BM_EightCharactersStruckInOneFrame(benchmark::State& state) {
    engine::Paths::SetAssetsDir(CHAINSLASH_SOURCE_DIR "/assets");
    PrepareGame();
    auto prefab = engine::Resources::Load<engine::Prefab>("Prefabs/Characters/Human");
    // SkipWithError does not leave the function, so the return keeps the loop from using a null
    // prefab.
    if (!prefab) {
        state.SkipWithError("no human prefab");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        engine::Time::Reset();
        auto scene = std::make_unique<engine::Scene>();
        engine::GameObject::Create("Routines")->AddComponent<Corvane::CoroutioneManager>();
        std::vector<FragileRagdoll*> characters;
        for (int i = 0; i < CHARACTER_COUNT; ++i) {
            engine::GameObject* human = prefab->Instantiate(nullptr);
            // Centres the row on x = 0: i = 0 stands at -5.25 and i = 7 at 5.25.
            human->transform()->SetPosition(engine::Vector3((i - 3.5f) * 1.5f, 0, 3));
            characters.push_back(human->GetComponent<FragileRagdoll>());
        }
        scene->Step(1.0f / 60.0f);
        state.ResumeTiming();
        for (FragileRagdoll* character : characters)
            for (const auto& part : character->Parts())
                if (part.Body->gameObject()->Name() == "Spine")
                    character->ReceiveAttack(part.Body.Get(), 100, {}, nullptr, std::nullopt);
        for (int f = 0; f < TIMED_FRAMES; ++f) scene->Step(1.0f / 60.0f);
        state.PauseTiming();
        scene.reset();
        state.ResumeTiming();
    }
    // Inverting the rate gives seconds per frame: an iteration of 6 ms makes 3 / 0.006 = 500
    // frames per second, reported as 0.002.
    state.counters["per_frame"] = benchmark::Counter(
        TIMED_FRAMES, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK(BM_EightCharactersStruckInOneFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_MAIN();
