// A pooled slash rig taken from its pool, flown through a stroke onto the ground and handed back
// allocates nothing once the pool and the physics world have been through a round: the level's
// own rig (sixteen links on joints) and crack effect. Counting replaces the global operator new
// for this test binary (not under the address sanitizer, which keeps its own).
#include "engine/app/EngineTypes.h"
#include "engine/core/GameObject.h"
#include "engine/core/Layers.h"
#include "engine/core/Paths.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/data/Prefab.h"
#include "engine/data/Resources.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Physics.h"
#include "engine/render/ParticleSystem.h"
#include "framework/FrameworkTypes.h"
#include "presentation/PresentationTypes.h"
#include "props/PropTypes.h"
#include "slash/ChainSystem.h"
#include "slash/SlashFeedback.h"
#include "slash/SlashMan.h"
#include "slash/SlashManager.h"
#include "slash/SlashTypes.h"

#include <gtest/gtest.h>

#include "bench/CountingNew.h"

using engine::Vector3;

namespace {

// The hits' sounds, shakes and hit stops go nowhere: the game's own are measured by the benchmark.
struct SilentFeedback : SlashFeedback {
    SilentFeedback() { SlashFeedback::Install(this); }
    ~SilentFeedback() override { SlashFeedback::Install(nullptr); }
    int PlaySE2(const std::string&, float, float, bool) override { return 0; }
    void PlayVibration() override {}
    void ShakeCamera(float, float) override {}
    void HitStop(float) override {}
};

// The four strokes, each from above the ground in front of the camera.
SlashData Stroke(int kind) {
    SlashData d;
    d.Origin1 = d.Origin2 = d.Origin3 = {-3.0f + 2.0f * kind, 0, 6};
    d.Direction = {0, 0, -8};
    d.Rotation = engine::Quat::LookRotation({0, 0, -1});
    d.DragRatio = 1;
    d.IsDownSlash = kind == 0;
    d.IsUpSlash = kind == 1;
    d.IsLeftSweep = kind == 2;
    d.IsRightSweep = kind == 3;
    return d;
}

TEST(SlashPool, RoundOfFourStrokes_TakenFlownAndReturned_AllocatesNothingOnceWarm) {
    engine::Paths::SetAssetsDir(CHAINSLASH_SOURCE_DIR "/assets");
    engine::RegisterEngineTypes();
    Corvane::RegisterFrameworkTypes();
    RegisterPresentationTypes();
    RegisterPropTypes();
    RegisterSlashTypes();
    engine::Time::Reset();
    engine::Scene scene("Pool");
    SilentFeedback feedback;

    auto* ground = engine::GameObject::Create("Ground");
    ASSERT_TRUE(engine::Physics::LoadSettings());
    ground->SetLayer(engine::Layers::NameToLayer(ChainSystem::GROUND_LAYER_NAME));
    ground->transform()->SetPosition({0, -0.5f, 0});
    ground->AddComponent<engine::BoxCollider>()->size = {60, 1, 60};
    auto* container = engine::GameObject::Create("Slashes");
    auto* manager = engine::GameObject::Create("SlashManager")->AddComponent<SlashManager>();
    manager->container = container;
    manager->slashTemplate = engine::Resources::Load<engine::Prefab>("Prefabs/SlashMan");
    manager->crackEffectTemplate = engine::Resources::Load<engine::Prefab>("Effects/GroundCrack");
    ASSERT_TRUE(manager->slashTemplate && manager->crackEffectTemplate);
    scene.Step(1.0f / 60.0f);

    auto rigsInFlight = [&] {
        int n = 0;
        for (engine::Transform* child : container->transform()->Children())
            n += child->gameObject()->ActiveSelf() && child->gameObject()->GetComponent<SlashMan>();
        return n;
    };
    // Four strokes at once, then frames until every rig is back in the pool.
    auto round = [&] {
        for (int kind = 0; kind < 4; ++kind) manager->HandleSlash(Stroke(kind));
        const int flying = rigsInFlight();
        int frames = 0;
        while (rigsInFlight() > 0 && frames < 600) {
            scene.Step(1.0f / 60.0f);
            ++frames;
        }
        return std::pair(flying, frames);
    };
    round();
    round();
    const uint64_t before = bench::Allocations();
    const auto [flying, frames] = round();
    const uint64_t allocations = bench::Allocations() - before;
    ASSERT_EQ(flying, 4);
    ASSERT_GT(frames, 60);
    ASSERT_LT(frames, 600);
#if defined(__SANITIZE_ADDRESS__)
    (void)allocations;
    GTEST_SKIP() << "the rounds ran; allocations are counted only without the address sanitizer";
#else
    EXPECT_EQ(allocations, 0u);
#endif
}

} // namespace
