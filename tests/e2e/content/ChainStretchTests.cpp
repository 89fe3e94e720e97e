// The chain keeps its length at speed: during the fastest strokes of the longest drag, no link
// joint of the rig as shipped opens by more than a few percent of the link pitch on screen.
// Prints what it measures, and how far a physics step alone opens them before the chain pulls
// its joints shut.
#include "engine/app/EngineTypes.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Layers.h"
#include "engine/core/Paths.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/data/Prefab.h"
#include "engine/data/Resources.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/ParticleSystem.h"
#include "framework/FrameworkTypes.h"
#include "framework/LevelMasterData.h"
#include "presentation/PresentationTypes.h"
#include "props/PropTypes.h"
#include "slash/Chain.h"
#include "slash/ChainSystem.h"
#include "slash/LocalLevel.h"
#include "slash/SlashData.h"
#include "slash/SlashMan.h"
#include "slash/SlashSystem.h"
#include "slash/SlashTypes.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// A joint may open by this share of the link pitch before the chain visibly stretches.
constexpr float MAX_JOINT_STRETCH = 0.05f;
// Reads the chain after the physics steps of a frame and before its late update pulls the joints
// shut: what the solver alone leaves.
struct StepStretchProbe : engine::Component {
    engine::Handle<ChainSystem> chain;
    float worst = 0.0f;
    void Update() override {
        if (ChainSystem* c = chain.Get()) worst = std::max(worst, c->WorstJointStretch());
    }
};

struct Stroke {
    const char* name;
    engine::Vector3 press;
    engine::Vector3 release;
};

class ChainStretch : public ::testing::TestWithParam<Stroke> {
protected:
    static void SetUpTestSuite() {
        engine::Paths::SetAssetsDir(CHAINSLASH_SOURCE_DIR "/assets");
        engine::RegisterEngineTypes();
        Corvane::RegisterFrameworkTypes();
        RegisterPresentationTypes();
        RegisterPropTypes();
        RegisterSlashTypes();
        ASSERT_TRUE(engine::Physics::LoadSettings(CHAINSLASH_SOURCE_DIR "/assets/Settings/Physics.json"));
    }
    static void TearDownTestSuite() {
        engine::Layers::ResetToDefaults();
        engine::Paths::SetAssetsDir("");
    }
    void SetUp() override { engine::Time::Reset(); }

    engine::Scene scene{"ChainStretch"};
};

} // namespace

TEST_P(ChainStretch, LongestDrag_EveryJointStaysWithinAFewPercentOfThePitch) {
    const Stroke stroke = GetParam();
    auto catalogue = engine::Resources::Load<Corvane::LevelMasterData>("Levels/Catalogues/V14_1");
    ASSERT_TRUE(catalogue);
    auto prefab = engine::Resources::Load<engine::Prefab>(catalogue->GetPath(0));
    ASSERT_TRUE(prefab);
    engine::GameObject* root = prefab->Instantiate(nullptr);
    LocalLevel* level = root ? root->GetComponent<LocalLevel>() : nullptr;
    ASSERT_TRUE(level);
    level->Init(nullptr);
    scene.Step(1.0f / 60.0f);
    SlashSystem* system = level->GetSlashSystem();
    ASSERT_TRUE(system);
    SlashData slash;
    ASSERT_TRUE(SlashSystem::Recognize(stroke.press, stroke.release, system->downSlashBaseLine,
                                       system->upSlashBaseLine, system->sweepBaseLine, 1.0f, 1.0f, slash));
    system->OnSlash().Invoke(slash);
    SlashMan* man = level->GetComponentInChildren<SlashMan>();
    ASSERT_TRUE(man);
    auto* chain = man->GetComponentInChildren<ChainSystem>();
    ASSERT_TRUE(chain);
    EXPECT_GT(chain->maxJointStretch, 0.0f) << "the rig holds its chain together";
    EXPECT_LE(chain->maxJointStretch, MAX_JOINT_STRETCH);
    auto* probe = level->gameObject()->AddComponent<StepStretchProbe>();
    probe->chain = chain;

    // The swing and the hold after it: the chain is loose in the simulation all this time.
    constexpr int FRAMES = 100;
    float worst = 0.0f;
    bool swung = false;
    for (int frame = 0; frame < FRAMES; ++frame) {
        scene.Step(1.0f / 60.0f);
        swung = swung || man->IsSlashing();
        worst = std::max(worst, chain->WorstJointStretch());
    }
    std::printf("chain stretch, %s: worst joint gap %.2f %% of the link pitch on screen, %.2f %% after a "
                "physics step, over %d frames (the rig's limit: %.0f %%)\n",
                stroke.name, worst * 100.0f, probe->worst * 100.0f, FRAMES, chain->maxJointStretch * 100.0f);
    EXPECT_TRUE(swung);
    EXPECT_LE(worst, chain->maxJointStretch + 1e-4f);
    engine::DestroyImmediate(level->gameObject());
}

INSTANTIATE_TEST_SUITE_P(Strokes, ChainStretch,
                         ::testing::Values(Stroke{"down", {0, 0, 8}, {0, 0, 0}},
                                           Stroke{"up", {0, 0, 0}, {0, 0, 8}},
                                           Stroke{"sweep", {-4, 0, 3}, {4, 0, 3}}),
                         [](const ::testing::TestParamInfo<Stroke>& info) {
                             return std::string(info.param.name);
                         });
