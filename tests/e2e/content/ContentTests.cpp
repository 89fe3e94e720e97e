// The game's content: every level of every catalogue loads, has something to achieve and arms the
// slash-man rig; the first level is won by the stroke it teaches; the field's edges are solid; the
// season spots stand clear of the targets and dress every pass differently; left alone, no level
// strikes its own targets.
#include "GameSetup.h"

#include "engine/core/GameObject.h"
#include "engine/core/Layers.h"
#include "engine/core/Paths.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/data/Prefab.h"
#include "engine/data/Resources.h"
#include "engine/data/Validation.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/ParticleSystem.h"
#include "framework/LevelContracts.h"
#include "framework/LevelMasterData.h"
#include "framework/ResourceList.h"
#include "framework/ResourceNames.h"
#include "props/Bomb.h"
#include "props/Cannon.h"
#include "props/CrushObject.h"
#include "props/DamageSource.h"
#include "props/SeasonObject.h"
#include "slash/Chain.h"
#include "slash/ChainSystem.h"
#include "slash/LocalLevel.h"
#include "slash/SlashData.h"
#include "slash/SlashMan.h"
#include "slash/SlashManager.h"
#include "slash/SlashSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

const char* CATALOGUE = "Levels/Catalogues/V14_1";
// The catalogues the level table draws from.
const char* DRAWN_CATALOGUES[] = {"Levels/Catalogues/V13_1", "Levels/Catalogues/V14_1",
                                  "Levels/Catalogues/V14_2"};
// The folders that hold the game's content.
const char* CONTENT_FOLDERS[] = {"Prefabs/", "Levels/", "Effects/", "Materials/"};

class Content : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        engine::Paths::SetAssetsDir(CHAINSLASH_SOURCE_DIR "/assets");
        RegisterGameTypes();
        ASSERT_TRUE(engine::Physics::LoadSettings(CHAINSLASH_SOURCE_DIR "/assets/Settings/Physics.json"));
    }
    static void TearDownTestSuite() {
        engine::Layers::ResetToDefaults();
        engine::Paths::SetAssetsDir("");
    }
    void SetUp() override { engine::Time::Reset(); }

    // Instantiates the level and runs its set-up as the main system would, then its first frame.
    LocalLevel* Open(const std::string& path) {
        auto prefab = engine::Resources::Load<engine::Prefab>(path);
        if (!prefab) return nullptr;
        engine::GameObject* root = prefab->Instantiate(nullptr);
        LocalLevel* level = root ? root->GetComponent<LocalLevel>() : nullptr;
        if (!level) return nullptr;
        level->Init(nullptr);
        Step(1);
        return level;
    }
    void Step(int frames) {
        for (int i = 0; i < frames; ++i) scene.Step(1.0f / 60.0f);
    }

    engine::Scene scene{"Content"};
};

// The slash the system would emit for a drag between two ground points.
SlashData SlashBetween(const SlashSystem& system, engine::Vector3 press, engine::Vector3 release,
                       float dragRatio) {
    SlashData data;
    const engine::Vector3 downBase = system.downSlashBaseLine;
    EXPECT_TRUE(SlashSystem::Recognize(press, release, downBase, system.upSlashBaseLine, system.sweepBaseLine,
                                       1.0f, dragRatio, data));
    return data;
}

} // namespace

TEST_F(Content, EveryContentFile_LoadsWithoutErrors) {
    const engine::ValidationReport report = engine::ValidateAssets(CHAINSLASH_SOURCE_DIR "/assets");
    for (const std::string& error : report.errors)
        for (const char* folder : CONTENT_FOLDERS)
            EXPECT_EQ(error.find(std::string("assets/") + folder), std::string::npos) << error;
}

TEST_F(Content, EveryCatalogueLevel_CountsAConditionAndSwingsTheChainRig) {
    std::vector<std::string> paths;
    for (const char* name : DRAWN_CATALOGUES) {
        auto catalogue = engine::Resources::Load<Corvane::LevelMasterData>(name);
        ASSERT_TRUE(catalogue) << name;
        EXPECT_GE(catalogue->Count(), 2) << name;
        paths.insert(paths.end(), catalogue->LeveList().begin(), catalogue->LeveList().end());
    }
    std::vector<std::string> sorted = paths;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end())
        << "each catalogue has levels of its own";
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        LocalLevel* level = Open(path);
        ASSERT_TRUE(level);
        EXPECT_GE(level->CompleteConditionCount(), 1);
        auto* manager = level->GetComponent<SlashManager>();
        SlashSystem* system = level->GetSlashSystem();
        ASSERT_TRUE(manager && system);

        // The level's own wiring carries the slash from the system to the manager's rig.
        system->OnSlash().Invoke(SlashBetween(*system, {0, 0, 8}, {0.3f, 0, 1}, 0.5f));
        SlashMan* man = level->GetComponentInChildren<SlashMan>();
        ASSERT_TRUE(man);
        auto* chain = man->GetComponentInChildren<ChainSystem>();
        ASSERT_TRUE(chain);
        EXPECT_GE(chain->LinkCount(), 10u);
        EXPECT_LE(chain->LinkCount(), 16u);
        EXPECT_TRUE(chain->CrackEffect());
        for (const auto& link : chain->list) {
            ASSERT_TRUE(link);
            EXPECT_EQ(link->gameObject()->Layer(), engine::Layers::NameToLayer("Chain"));
            EXPECT_TRUE(link->GetDamageSource());
            ASSERT_TRUE(link->Body());
            EXPECT_FALSE(link->Body()->IsKinematic());
        }
        Step(2);
        EXPECT_TRUE(man->IsSlashing());
        engine::DestroyImmediate(level->gameObject());
    }
}

// Season decorations are live props (balls, bombs): a spot stands clear of every target, so that a
// decoration the chain knocks loose or sets off does not throw a target out of reach. The clearance
// is a few metres for a rolling ball and a bomb's blast radius at the spot's scale.
TEST_F(Content, SeasonSpots_StandClearOfEveryTarget) {
    constexpr float ROLLING_CLEARANCE = 4.0f;
    auto templates = engine::Resources::Load<Corvane::ResourceList>("Settings/Templates");
    ASSERT_TRUE(templates);
    for (const char* name : DRAWN_CATALOGUES) {
        auto catalogue = engine::Resources::Load<Corvane::LevelMasterData>(name);
        ASSERT_TRUE(catalogue) << name;
        for (const std::string& path : catalogue->LeveList()) {
            SCOPED_TRACE(path);
            LocalLevel* level = Open(path);
            ASSERT_TRUE(level);
            const std::vector<SeasonObject*> spots = level->GetComponentsInChildren<SeasonObject>();
            EXPECT_FALSE(spots.empty()) << "the level dresses up on each pass";
            std::vector<engine::Vector3> targets;
            for (auto* condition : level->GetComponentsInChildren<Corvane::ILevelCompleteCondition>())
                if (auto* component = dynamic_cast<engine::Component*>(condition))
                    targets.push_back(component->transform()->Position());
            for (SeasonObject* spot : spots) {
                float clearance = ROLLING_CLEARANCE;
                for (Corvane::TemplateList entry : spot->listC) {
                    auto prefab = engine::Resources::Load<engine::Prefab>(
                        templates->GetPath(std::string(Corvane::NameOf(entry))));
                    ASSERT_TRUE(prefab) << Corvane::NameOf(entry);
                    engine::GameObject* decoration = prefab->Instantiate(nullptr);
                    if (auto* bomb = decoration->GetComponent<Bomb>())
                        clearance = std::max(clearance, bomb->radius * spot->uniformScale);
                    engine::DestroyImmediate(decoration);
                }
                const engine::Vector3 at = spot->transform()->Position();
                for (const engine::Vector3& target : targets)
                    EXPECT_GE(std::hypot(target.x - at.x, target.z - at.z), clearance)
                        << spot->gameObject()->Name() << " near the target at " << target.x << ", "
                        << target.z;
            }
            engine::DestroyImmediate(level->gameObject());
        }
    }
}

// A level dresses differently on every pass through the catalogue: the decorations its spots show
// on one pass are never the same as on the pass before.
TEST_F(Content, SeasonSpots_ShowOtherDecorationsOnEachPass) {
    auto templates = engine::Resources::Load<Corvane::ResourceList>("Settings/Templates");
    ASSERT_TRUE(templates);
    int loopCount = 0;
    SeasonObject::SetEnvironment({[&] { return loopCount; },
                                  [&](Corvane::TemplateList entry) {
                                      return templates->GetPath(std::string(Corvane::NameOf(entry)));
                                  }});
    for (const char* name : DRAWN_CATALOGUES) {
        auto catalogue = engine::Resources::Load<Corvane::LevelMasterData>(name);
        ASSERT_TRUE(catalogue) << name;
        for (const std::string& path : catalogue->LeveList()) {
            std::string previous;
            for (loopCount = 0; loopCount < 5; ++loopCount) {
                SCOPED_TRACE(path + " on pass " + std::to_string(loopCount));
                LocalLevel* level = Open(path);
                ASSERT_TRUE(level);
                std::string shown;
                for (SeasonObject* spot : level->GetComponentsInChildren<SeasonObject>())
                    shown += (spot->Current() ? spot->Current()->Name() : std::string("nothing")) + " ";
                if (loopCount > 0) {
                    EXPECT_NE(shown, previous);
                }
                previous = shown;
                engine::DestroyImmediate(level->gameObject());
            }
        }
    }
    SeasonObject::SetEnvironment({});
}

// A level left alone stays as it was built: nothing in it (a live wire, a bomb, a prop settling)
// damages a target before the player's first stroke. A cannon fires on its own by design.
TEST_F(Content, EveryCatalogueLevel_LeftAloneForFiveSeconds_NoTargetIsStruck) {
    for (const char* name : DRAWN_CATALOGUES) {
        auto catalogue = engine::Resources::Load<Corvane::LevelMasterData>(name);
        ASSERT_TRUE(catalogue) << name;
        for (const std::string& path : catalogue->LeveList()) {
            SCOPED_TRACE(path);
            LocalLevel* level = Open(path);
            ASSERT_TRUE(level);
            if (level->GetComponentInChildren<Cannon>()) {
                engine::DestroyImmediate(level->gameObject());
                continue;
            }
            const std::vector<CrushObject*> props = level->GetComponentsInChildren<CrushObject>();
            std::vector<std::pair<float, int>> before;
            for (const CrushObject* prop : props)
                before.emplace_back(prop->RemainDamageHP(), prop->RemainHitCountHP());
            Step(5 * 60);
            EXPECT_EQ(level->CompletedCount(), 0);
            for (size_t i = 0; i < props.size(); ++i) {
                EXPECT_EQ(props[i]->RemainDamageHP(), before[i].first) << props[i]->gameObject()->Name();
                EXPECT_EQ(props[i]->RemainHitCountHP(), before[i].second) << props[i]->gameObject()->Name();
            }
            engine::DestroyImmediate(level->gameObject());
        }
    }
}

// Level 1 teaches the down slash: one drag from the back of the level toward the player, through
// the target, must crush it and complete the level.
TEST_F(Content, FirstLevel_OneDownSlashThroughTheTarget_CompletesIt) {
    auto catalogue = engine::Resources::Load<Corvane::LevelMasterData>(CATALOGUE);
    ASSERT_TRUE(catalogue);
    LocalLevel* level = Open(catalogue->GetPath(0));
    ASSERT_TRUE(level);
    ASSERT_EQ(level->CompleteConditionCount(), 1);
    SlashSystem* system = level->GetSlashSystem();
    ASSERT_TRUE(system);
    const SlashData slash = SlashBetween(*system, {0, 0, 7}, {0, 0, 0}, 0.5f);
    ASSERT_TRUE(slash.IsDownSlash);
    system->OnSlash().Invoke(slash);
    Step(120);
    EXPECT_TRUE(level->IsCompleted());
    auto* target = level->GetComponentInChildren<CrushObject>(true);
    ASSERT_TRUE(target);
    EXPECT_TRUE(target->HasBroken());
}

// The field's edge walls are solid: a box sliding fast toward either edge stays on the field.
// They rise only 0.2 m above the ground, so a body flung high still clears them; the level's
// bounds count such a target as defeated.
TEST_F(Content, GroundEdgeWalls_StopABoxSlidingOffEitherSide) {
    auto prefab = engine::Resources::Load<engine::Prefab>("Prefabs/Ground");
    ASSERT_TRUE(prefab);
    ASSERT_TRUE(prefab->Instantiate(nullptr));
    for (float side : {-1.0f, 1.0f}) {
        SCOPED_TRACE(side < 0 ? "left" : "right");
        engine::GameObject* box = engine::GameObject::Create("Box");
        box->transform()->SetPosition({side * 4.0f, 0.5f, 5.0f});
        box->AddComponent<engine::BoxCollider>();
        auto* body = box->AddComponent<engine::Rigidbody>();
        Step(1);
        body->SetVelocity({side * 6.0f, 0.0f, 0.0f});
        Step(120);
        const engine::Vector3 p = body->Position();
        // It may end up leaning on the low wall, but never beyond its outer face.
        EXPECT_LT(std::fabs(p.x), 5.8f) << "not past the wall";
        EXPECT_GT(p.y, 0.0f) << "still on the ground";
        engine::DestroyImmediate(box);
    }
}
