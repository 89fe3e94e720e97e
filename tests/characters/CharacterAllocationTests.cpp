// A character's per-frame work allocates nothing once it runs. Counting replaces the global
// operator new for this test binary (not under the address sanitizer, which keeps its own).
#include "CharacterTestKit.h"

#include "characters/Eyes.h"
#include "characters/NPC.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "slash/LookAtData.h"

#include "bench/CountingNew.h"

namespace {

class CharacterAllocationTest : public CharacterTest {
protected:
    void SetUp() override {
        if (!bench::COUNTING) GTEST_SKIP() << "the address sanitizer keeps its own operator new";
        CharacterTest::SetUp();
    }
    // A walker with its own animator, headed for a single point ten units away (a 2 s walk).
    NPC* MakeWalker(const char* name) {
        auto* go = engine::GameObject::Create(name);
        auto* walkerPlayer = go->AddComponent<AnimationPlayer>();
        walkerPlayer->animator.Reset(go->AddComponent<engine::Animator>());
        auto* npc = go->AddComponent<NPC>();
        npc->root.Reset(go);
        npc->animationPlayer.Reset(walkerPlayer);
        npc->area = {{engine::Vector3(10, 0, 0), engine::Vector3(0.0f)}};
        return npc;
    }
    void WalkToTheEnd(NPC* npc) {
        npc->StartWalk();
        for (int i = 0; i < 30 && npc->CurrentState() == NPC::State::Walk; ++i) Frames(1, 0.1f);
    }
};

// The pupil and tear values go to the eyeball's material every frame under names longer than a
// short string holds.
TEST_F(CharacterAllocationTest, EyesUpdate_WritesTheEyeballMaterialWithoutAllocating) {
    auto* face = engine::GameObject::Create("Face")->AddComponent<Eyes>();
    auto* eyeball = engine::GameObject::Create("Eyeball", face->transform());
    eyeball->AddComponent<engine::MeshRenderer>()->SetSharedMaterial(engine::Material::Create("Lit"));
    face->eyeballs.emplace_back(eyeball);
    Frames(1);
    face->pupilsProgress = 0.25f;
    face->tearyProgress = 0.5f;
    face->Update();
    engine::Material* material = face->EyeballMaterial(eyeball);
    ASSERT_NE(material, nullptr);
    const uint64_t before = bench::Allocations();
    for (int i = 0; i < 10; ++i) {
        face->pupilsProgress = 0.1f * static_cast<float>(i);
        face->Update();
    }
    EXPECT_EQ(bench::Allocations() - before, 0u);
    EXPECT_FLOAT_EQ(material->GetFloat(Eyes::THRESHOLD_PROGRESS_NAME), 0.9f);
    EXPECT_FLOAT_EQ(material->GetFloat(Eyes::TEARY_PROGRESS_NAME), 0.5f);
}

} // namespace

namespace {

TEST_F(CharacterAllocationTest, NpcStart_LoadsEveryClipItWalksAndTalksWith) {
    NPC* npc = MakeWalker("Walker");
    npc->minTalkMotionIndex = 2;
    npc->maxTalkMotionIndex = 3;
    AnimationPlayer* walkerPlayer = npc->animationPlayer.Get();
    Frames(1);
    const struct {
        Corvane::AnimationsList clip;
        bool loaded;
    } rows[] = {
        {Corvane::AnimationsList::AnimationsWalk, true},
        {Corvane::AnimationsList::AnimationsNeutralIdle, true},
        {Corvane::AnimationsList::AnimationsTalking1, false},
        {Corvane::AnimationsList::AnimationsTalking2, true},
        {Corvane::AnimationsList::AnimationsTalking3, true},
        {Corvane::AnimationsList::AnimationsTalking4, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(Corvane::NameOf(row.clip)));
        EXPECT_EQ(walkerPlayer->IsLoaded(row.clip), row.loaded);
    }
}

// Another walker came and went first: the graph registry and the tween system are warm, as in a
// running level. The walk, its clip and the idle clip at its end then take nothing from the heap.
TEST_F(CharacterAllocationTest, NpcFirstWalk_InARunningLevel_PlaysItsClipsWithoutAllocating) {
    NPC* earlier = MakeWalker("Earlier");
    Frames(1);
    WalkToTheEnd(earlier);
    engine::Destroy(earlier->gameObject());
    NPC* npc = MakeWalker("Walker");
    Frames(1);
    const uint64_t before = bench::Allocations();
    WalkToTheEnd(npc);
    EXPECT_EQ(bench::Allocations() - before, 0u);
    EXPECT_EQ(npc->CurrentState(), NPC::State::Idle);
    EXPECT_FLOAT_EQ(npc->RootPosition().x, 10.0f);
    EXPECT_TRUE(npc->animationPlayer->Graph().IsValid()) << "the idle clip plays";
}

TEST_F(CharacterAllocationTest, HeadLookRequests_ManyInARow_AllocateNothing) {
    auto* head = engine::GameObject::Create("Head")->AddComponent<HeadActor>();
    Frames(1);
    LookAtData look;
    look.Position = engine::Vector3(0, 1, 5);
    look.Strength = 0.9f;
    look.Duration = 0.2f;
    look.IsShocked = true;
    // A first look: the tweens' shared linear curve is made on a process's first tween step.
    Corvane::EventEmitter::Singleton().Emit(look);
    Frames(3);
    const uint64_t before = bench::Allocations();
    for (int i = 1; i <= 5; ++i) {
        look.Priority = i;
        Corvane::EventEmitter::Singleton().Emit(look);
        Frames(3);
    }
    EXPECT_EQ(bench::Allocations() - before, 0u);
    EXPECT_TRUE(head->IsFollowing());
    EXPECT_EQ(head->CurrentPriority(), 5);
    EXPECT_GT(head->LookAtRatio(), 0.0f);
    // The last request runs out and the head turns away again.
    Frames(60);
    EXPECT_FALSE(head->IsFollowing());
    EXPECT_EQ(head->CurrentPriority(), 0);
    EXPECT_FLOAT_EQ(head->LookAtRatio(), 0.0f);
    EXPECT_FALSE(head->IsShocked);
}

// At a joint break and at death the ragdoll wakes its break effect and tints (or burns) the
// parts' materials, mid-level: the effect is sized and the instances made when it starts.
TEST_F(CharacterAllocationTest, RagdollStart_PreparesTheBreakEffectAndThePartsMaterialInstances) {
    MakeRagdoll();
    auto* fx = engine::GameObject::Create("Break", ragdoll->transform());
    fx->SetActive(false);
    auto* effect = fx->AddComponent<engine::ParticleSystem>();
    effect->main.maxParticles = 40;
    ragdoll->breakEffect.Reset(effect);
    // An effect that played and went out earlier: the renderer's list of live effects has room.
    engine::GameObject::Create("Spent")->AddComponent<engine::ParticleSystem>()->gameObject()->SetActive(
        false);
    Frames(1);
    const uint64_t before = bench::Allocations();
    size_t instances = 0;
    for (engine::Rigidbody* part : {pelvis, spine, head, arm, forearm}) {
        auto* relationships = part->GetComponent<JointRelationships>();
        instances += relationships->Materials().size();
        EXPECT_TRUE(relationships->Renderers()[0]->IsInstance(0));
    }
    fx->SetActive(true);
    effect->Emit(40);
    EXPECT_EQ(bench::Allocations() - before, 0u);
    EXPECT_EQ(instances, 5u);
    EXPECT_EQ(effect->particleCount(), 40);
}

} // namespace
