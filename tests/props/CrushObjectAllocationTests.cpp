// A crushable prop hit in a running level allocates nothing: its hit line is formatted in place
// and its smoke and break effects, inactive until then, were sized when it started. Every
// operator new of this test binary is counted.
#include "PropsTestKit.h"

#include "bench/CountingNew.h"
#include "engine/render/ParticleSystem.h"
#include "props/CrushObject.h"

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
