// The chain keeps its length at speed: during the fastest strokes of the longest drag, no link
// joint opens by more than a few percent of the link pitch once the chain is asked to hold it.
// Prints the figures it measures, also for the rig's own setting.
#include "engine/app/EngineTypes.h"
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
constexpr float MAX_JOINT_STRETCH = 0.03f;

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
    const float rigSetting = chain->maxJointStretch;
    chain->maxJointStretch = MAX_JOINT_STRETCH;

    // The swing and the hold after it: the chain is loose in the simulation all this time.
    constexpr int FRAMES = 100;
    float worst = 0.0f;
    bool swung = false;
    for (int frame = 0; frame < FRAMES; ++frame) {
        scene.Step(1.0f / 60.0f);
        swung = swung || man->IsSlashing();
        worst = std::max(worst, chain->WorstJointStretch());
    }
    std::printf(
        "chain stretch, %s slash: worst joint gap %.2f %% of the link pitch over %d frames (the rig's own "
        "limit: %.0f %%)\n",
        stroke.name, worst * 100.0f, FRAMES, rigSetting * 100.0f);
    EXPECT_TRUE(swung);
    EXPECT_LE(worst, MAX_JOINT_STRETCH + 1e-4f);
    engine::DestroyImmediate(level->gameObject());
}

INSTANTIATE_TEST_SUITE_P(Strokes, ChainStretch,
                         ::testing::Values(Stroke{"down", {0, 0, 8}, {0, 0, 0}},
                                           Stroke{"up", {0, 0, 0}, {0, 0, 8}},
                                           Stroke{"sweep", {-4, 0, 3}, {4, 0, 3}}),
                         [](const ::testing::TestParamInfo<Stroke>& info) {
                             return std::string(info.param.name);
                         });
