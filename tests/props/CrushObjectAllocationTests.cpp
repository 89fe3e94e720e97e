// A crushable prop hit in a running level allocates nothing: its hit line is formatted in place
// and its smoke and break effects, inactive until then, were sized when it started. A prop that
// squashes when knocked and a bomb's blast wave reuse their one tween, and a blast gathers its
// effect's parts into lists sized when the bomb started. Every operator new of this test binary is
// counted.
#include "PropsTestKit.h"

#include "bench/CountingNew.h"
#include "engine/core/RecyclingPool.h"
#include "engine/physics/SphereCollider.h"
#include "engine/render/ParticleSystem.h"
#include "framework/CoroutioneManager.h"
#include "props/Bomb.h"
#include "props/CrushObject.h"
#include "props/ScaleByCollision.h"

namespace {

class CrushObjectAllocationTest : public PropsTest {
protected:
    // Three hits crush it: the second shows a smoke, the third the break effect.
    CrushObject* Make(const char* name) {
        auto* go = engine::GameObject::Create(name);
        auto* crush = go->AddComponent<CrushObject>();
        crush->calcHitCount = true;
        crush->hitCountHP = 3;
        crush->breakEffect.Reset(Effect("Break", go));
        for (int i = 0; i < 2; ++i) crush->damageSmoke.emplace_back(Effect("Smoke", go));
        Frames(1);
        return crush;
    }
    static engine::ParticleSystem* Effect(const char* name, engine::GameObject* parent) {
        auto* go = engine::GameObject::Create(name, parent->transform());
        go->SetActive(false);
        return go->AddComponent<engine::ParticleSystem>();
    }
    void CrushWithThreeHits(CrushObject* crush) {
        for (int i = 0; i < 3; ++i) {
            crush->ReceiveAttack(nullptr, 10, {}, nullptr, std::nullopt);
            Seconds(0.35f);
        }
    }
};

} // namespace

TEST_F(CrushObjectAllocationTest, HitsUntilCrushed_OnceAnotherPropWasCrushed_AllocateNothing) {
    if (!bench::COUNTING) GTEST_SKIP() << "the address sanitizer keeps its own operator new";
    // Another prop crushed first: routines, the log and the scene's lists are warm.
    CrushObject* first = Make("CrateA");
    CrushWithThreeHits(first);
    first->gameObject()->SetActive(false);
    Frames(1);
    CrushObject* second = Make("CrateB");
    const uint64_t before = bench::Allocations();
    CrushWithThreeHits(second);
    EXPECT_EQ(bench::Allocations() - before, 0u);
    EXPECT_TRUE(second->HasBroken());
    EXPECT_GT(second->breakEffect->particleCount(), 0);
}

namespace {

class ScaleByCollisionAllocationTest : public PropsTest {
protected:
    void SetUp() override {
        PropsTest::SetUp();
        engine::GameObject::Create("Waits")->AddComponent<Corvane::CoroutioneManager>();
        other = engine::GameObject::Create("Other");
        Frames(1);
    }
    ScaleByCollision* Make(const char* name) {
        auto* crate = engine::GameObject::Create(name);
        auto* reaction = crate->AddComponent<ScaleByCollision>();
        reaction->scaleLayer.Reset(crate);
        reaction->dleay = 0.1f;
        reaction->maxScale = 1.5f;
        Frames(1);
        return reaction;
    }
    // Knocked hard enough, then left until the scaling is over.
    void Knock(ScaleByCollision* reaction) {
        reaction->HandleCollisionEnter(FakeCollision(other, {10, 0, 0}, {0, 0, 0}).collision);
        Seconds(0.2f);
        EXPECT_TRUE(reaction->IsScaling());
        EXPECT_GT(reaction->transform()->LocalScale().x, 1.0f);
        Seconds(0.3f);
    }
    engine::GameObject* other = nullptr;
};

TEST_F(ScaleByCollisionAllocationTest, KnocksInARunningLevel_ScaleWithoutAllocating) {
    if (!bench::COUNTING) GTEST_SKIP() << "the address sanitizer keeps its own operator new";
    // Another prop squashed first, and the free lists topped up as a level's start does: the
    // waits and routines are warm.
    Knock(Make("CrateA"));
    engine::RecyclingPool::KeepSpare(0.5, 16);
    ScaleByCollision* reaction = Make("CrateB");
    const uint64_t before = bench::Allocations();
    Knock(reaction);
    Knock(reaction);
    EXPECT_EQ(bench::Allocations() - before, 0u);
    EXPECT_FALSE(reaction->IsScaling());
    EXPECT_EQ(reaction->transform()->LocalScale(), engine::Vector3(1.0f));
}

} // namespace

namespace {

class BombAllocationTest : public PropsTest {
protected:
    // A bomb whose blast effect has two child systems.
    Bomb* Make(const char* name, engine::Vector3 position) {
        auto* go = Body(name, position)->gameObject();
        auto* bomb = go->AddComponent<Bomb>();
        bomb->sphereCollider.Reset(go->AddComponent<engine::SphereCollider>());
        auto* blast = engine::GameObject::Create("Blast", go->transform());
        bomb->ps.Reset(blast->AddComponent<engine::ParticleSystem>());
        for (const char* part : {"Fire", "Smoke"})
            engine::GameObject::Create(part, blast->transform())->AddComponent<engine::ParticleSystem>();
        Frames(1);
        return bomb;
    }
};

TEST_F(BombAllocationTest, BlastInARunningLevel_OnceAnotherBombWentOff_AllocatesNothing) {
    if (!bench::COUNTING) GTEST_SKIP() << "the address sanitizer keeps its own operator new";
    Bomb* first = Make("BombA", {-20, 0, 0});
    first->Emit();
    Seconds(1.0f);
    engine::RecyclingPool::KeepSpare(0.5, 16);
    Bomb* bomb = Make("BombB", {20, 0, 0});
    const uint64_t before = bench::Allocations();
    bomb->Emit();
    Seconds(0.3f);
    EXPECT_TRUE(bomb->IsExploding());
    EXPECT_GT(bomb->sphereCollider->Radius(), 0.0f);
    Seconds(0.5f);
    EXPECT_EQ(bench::Allocations() - before, 0u);
    EXPECT_FALSE(bomb->IsExploding());
    EXPECT_FALSE(bomb->sphereCollider->Enabled());
}

} // namespace
