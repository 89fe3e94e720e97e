/*
 * Strikes a crushable prop by direct calls and through a real physics contact, and checks when its
 * smokes and break effect appear, when it reports completion and which hits its cool-down
 * swallows. Make leaves the new prop in the fixture, so the hit and query helpers work on the
 * latest one and need Make to have run. Completions of successive props add up in one counter.
 * Hits that are meant to count are kept apart by simulated time.
 */
#include "PropsTestKit.h"

#include "engine/core/LogCapture.h"
#include "engine/render/ParticleSystem.h"
#include "props/CrushObject.h"

#include <string>
#include <vector>

namespace {

class CrushObjectTest : public PropsTest {
protected:
    // Budgets and effects are set before the frame runs, so the prop already has them when it
    // starts.
    CrushObject* Make(bool calcDamage, bool calcHitCount, float damageHP, int hitCountHP) {
        auto* go = engine::GameObject::Create("Crate");
        crush = go->AddComponent<CrushObject>();
        crush->calcDamage = calcDamage;
        crush->calcHitCount = calcHitCount;
        crush->damageHP = damageHP;
        crush->hitCountHP = hitCountHP;
        crush->breakEffect.Reset(Effect("Break", go));
        for (int i = 0; i < 3; ++i) crush->damageSmoke.emplace_back(Effect("Smoke", go));
        crush->OnComplete().AddListener([this] { ++completions; });
        Frames(1);
        return crush;
    }
    // The object is switched off before it gets its particle system, so an effect found active
    // later was shown by the prop.
    engine::ParticleSystem* Effect(const char* name, engine::GameObject* parent) {
        auto* go = engine::GameObject::Create(name, parent->transform());
        go->SetActive(false);
        return go->AddComponent<engine::ParticleSystem>();
    }
    void Hit(float damage) { crush->ReceiveAttack(nullptr, damage, {}, nullptr, std::nullopt); }
    int ActiveSmokes() const {
        int n = 0;
        for (const auto& smoke : crush->damageSmoke) n += smoke->gameObject()->ActiveSelf();
        return n;
    }
    bool BreakShown() const { return crush->breakEffect->gameObject()->ActiveSelf(); }

    CrushObject* crush = nullptr;
    int completions = 0;
};

} // namespace

TEST_F(CrushObjectTest, Budgets_SmokeOnceHalfSpent_AndCrushOnceSpent) {
    struct Step {
        float damage;
        int smokes;
        bool broken;
    };
    struct Case {
        const char* name;
        bool calcDamage, calcHitCount;
        float damageHP;
        int hitCountHP;
        std::vector<Step> steps;
    };
    // With a hit budget of 3, the first hit leaves two thirds and no smoke, the second passes half
    // and shows one, the third adds another along with the break effect. Spending exactly 50 of
    // 100 damage already counts as half. A single hit of 120 uses up the whole budget but still
    // shows one smoke.
    const Case cases[] = {
        {"hit count 3", false, true, 0, 3, {{1, 0, false}, {1, 1, false}, {1, 2, true}}},
        {"damage 100", true, false, 100, 0, {{50, 1, false}, {50, 2, true}}},
        {"hit count 1", false, true, 0, 1, {{10, 1, true}}},
        {"damage runs out first", true, true, 100, 10, {{120, 1, true}}},
        {"neither decides",
         false,
         false,
         100,
         3,
         {{100, 0, false}, {100, 0, false}, {100, 0, false}, {100, 0, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        completions = 0;
        Make(c.calcDamage, c.calcHitCount, c.damageHP, c.hitCountHP);
        int step = 0;
        for (const Step& s : c.steps) {
            SCOPED_TRACE(step++);
            Hit(s.damage);
            EXPECT_EQ(ActiveSmokes(), s.smokes);
            EXPECT_EQ(crush->HasBroken(), s.broken);
            EXPECT_EQ(BreakShown(), s.broken);
            EXPECT_EQ(completions, s.broken ? 1 : 0);
            Seconds(0.35f);
        }
        // A crushed prop ignores every further hit.
        const int remaining = crush->RemainHitCountHP();
        Hit(50);
        // The wait rules out the cool-down as the reason why the second extra hit changes nothing.
        Seconds(0.35f);
        Hit(50);
        if (crush->HasBroken()) {
            EXPECT_EQ(crush->RemainHitCountHP(), remaining);
            EXPECT_EQ(completions, 1);
        }
    }
}

TEST_F(CrushObjectTest, HitsDuringCooldown_AreIgnoredAndCostNothing) {
    Make(false, true, 0, 5);
    Hit(10);
    EXPECT_TRUE(crush->IsOnCooldown());
    Hit(10);
    Seconds(0.2f);
    Hit(10);
    // Of three hits only the first counts, so 5 becomes 4. The damage remainder falls from 0 to
    // -10 although damage does not decide here: it is tracked regardless.
    EXPECT_EQ(crush->RemainHitCountHP(), 4);
    EXPECT_FLOAT_EQ(crush->RemainDamageHP(), -10.0f);

    // This makes 0.35 s since the accepted hit. Had the ignored hit at 0.2 s restarted the
    // cool-down, it would still be running.
    Seconds(0.15f);
    EXPECT_FALSE(crush->IsOnCooldown());
    Hit(10);
    EXPECT_EQ(crush->RemainHitCountHP(), 3);

    // Switched off during its cool-down, it takes hits again once back.
    crush->gameObject()->SetActive(false);
    Seconds(0.5f);
    crush->gameObject()->SetActive(true);
    Hit(10);
    EXPECT_EQ(crush->RemainHitCountHP(), 2);
}

TEST_F(CrushObjectTest, EveryAcceptedHit_LogsDamageAndBothRemainders) {
    Make(true, false, 100, 0);
    engine::LogCapture log;
    Hit(37.5f);
    EXPECT_TRUE(log.Has(engine::LogType::Debug, "Damage: 37.5, RemainDamageHP: 62.5, RemainHitCountHP: -1"));
    Hit(37.5f);
    // The second hit falls into the cool-down, so it leaves no line of its own.
    EXPECT_EQ(log.Count(engine::LogType::Debug, "Damage:"), 1);
}

TEST_F(CrushObjectTest, ChainLinkStrikingThroughPhysics_CrushesIt) {
    Make(false, true, 0, 1);
    crush->gameObject()->AddComponent<engine::BoxCollider>();
    crush->gameObject()->AddComponent<engine::Rigidbody>()->SetMass(5);
    // Touching at the start, so the first step already holds the contact.
    engine::Rigidbody* link = Body("Link", {-1, 0, 0});
    link->gameObject()->SetLayer(Layer("Chain"));
    auto* source = link->gameObject()->AddComponent<DamageSource>();
    source->isSelfCollisionEvent = true;
    link->SetVelocity({30, 0, 0});

    for (int i = 0; i < 10 && !crush->HasBroken(); ++i) Frames(1);
    EXPECT_TRUE(crush->HasBroken());
    EXPECT_EQ(completions, 1);

    // Without its flag the source leaves the notifications to a relay.
    Make(false, true, 0, 1);
    crush->gameObject()->AddComponent<engine::BoxCollider>();
    crush->gameObject()->AddComponent<engine::Rigidbody>();
    // The first prop still stands at the origin, so the second pair meets five units above it.
    crush->transform()->SetPosition({0, 5, 0});
    engine::Rigidbody* quiet = Body("Quiet", {-1, 5, 0});
    quiet->gameObject()->AddComponent<DamageSource>();
    quiet->SetVelocity({30, 0, 0});
    Frames(10);
    EXPECT_FALSE(crush->HasBroken());
}
