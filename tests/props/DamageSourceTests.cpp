/*
 * Checks how a damage source turns speed, spin and impulse into damage, and which receiver gets
 * the result when it is called directly, by a collision or by a trigger. A hit runs through the
 * chosen formula, then its threshold, then the pipelines, and ends in a recorder that keeps what
 * arrived. Recorders keep earlier hits, so a test either clears the list or counts on from them.
 * The last test covers the hit points of a part, without a source.
 */
#include "PropsTestKit.h"

#include "props/HPModule.h"

#include <cmath>
#include <memory>

using engine::Vector3;

namespace {

// The inputs of one direct call and the damage expected from it. Speed, spin and impulse are
// lengths, which the test turns into vectors.
struct FormulaRow {
    DamageSource::FormulaType formula;
    bool ignoreVelocity;
    float speed;
    float spin;
    float impulse;
    // 0: no self body.
    float selfMass;
    float attack;
    // Negative: nothing delivered.
    float delivered;
};

// Doubles the damage and sets the target on fire.
struct Igniter : IDamagePipeline {
    // The attribute comes in as a constant reference, so the change is made on a copy and handed
    // back with the damage.
    std::pair<float, DamageSource::Attribute> Pipe(float damage,
                                                   const DamageSource::Attribute& attribute) override {
        ++calls;
        DamageSource::Attribute burning = attribute;
        burning.IsBurn = true;
        return {damage * 2, burning};
    }
    int calls = 0;
};

// The curve of formula B, written out again as the expected value. It gives 50 at energy 50 and
// nears 100 above it; energy 35 gives about 18.2.
float Logistic(float energy) {
    return 100.0f / (1.0f + std::exp(-0.1f * (energy - 50.0f)));
}

} // namespace

TEST_F(PropsTest, DamageFormulas_DeliverAboveTheirThresholdOnly) {
    using F = DamageSource::FormulaType;
    // The base damage is 100. In A, a speed of 15.5 gives factor 0.5 and 25 damage, while 15.19
    // gives 9.5, which is under the threshold of 10. In B, a speed of 10 without a self body
    // counts as mass 1: 0.7 * 0.5 * 100 = 35. Attack 2 doubles the energy, not the result. Energy
    // 0 gives about 0.67, under the threshold of 1, so B delivers nothing when it ignores
    // velocity.
    const FormulaRow rows[] = {
        // A: speed factor max(clamp01(s - 15), clamp01(a - 4)), half the base damage, threshold 10.
        {F::A, false, 15.0f, 4.0f, 0, 0, 1, -1},
        {F::A, false, 15.1f, 0.0f, 0, 0, 1, -1},
        {F::A, false, 15.19f, 0.0f, 0, 0, 1, -1},
        {F::A, false, 15.5f, 0.0f, 0, 0, 1, 25.0f},
        {F::A, false, 16.0f, 0.0f, 0, 0, 1, 50.0f},
        {F::A, false, 300.0f, 0.0f, 0, 0, 1, 50.0f},
        {F::A, false, 0.0f, 4.6f, 0, 0, 1, 30.0f},
        {F::A, false, 15.5f, 5.0f, 0, 0, 1, 50.0f},
        {F::A, true, 0.0f, 0.0f, 0, 0, 1, 50.0f},
        // B: E = 0.3 r j + 0.7 (0.5 r u^2), r = sqrt(mass), u = max(s, 2.5 a); threshold 1.
        {F::B, false, 10.0f, 0.0f, 0, 0, 1, Logistic(35.0f)},
        {F::B, false, 0.0f, 4.0f, 0, 0, 1, Logistic(35.0f)},
        {F::B, false, 10.0f, 0.0f, 0, 4, 1, Logistic(70.0f)},
        {F::B, false, 0.0f, 0.0f, 100.0f, 1, 1, Logistic(30.0f)},
        {F::B, false, 10.0f, 0.0f, 0, 0, 2, Logistic(70.0f)},
        {F::B, false, 0.0f, 0.0f, 0, 0, 1, -1},
        {F::B, true, 50.0f, 20.0f, 500.0f, 1, 1, -1},
    };
    engine::Rigidbody* target = Body("Target");
    auto* receiver = target->gameObject()->AddComponent<AttackRecorder>();
    engine::Rigidbody* link = Body("Link", {5, 0, 0});

    int index = 0;
    for (const FormulaRow& row : rows) {
        SCOPED_TRACE(index++);
        // Each row gets a new source, so a row without a self body does not inherit the one set by
        // an earlier row.
        auto* source = engine::GameObject::Create("Source")->AddComponent<DamageSource>();
        source->formulaType = row.formula;
        source->isIgnoreVelocity = row.ignoreVelocity;
        source->attack = row.attack;
        if (row.selfMass > 0) {
            link->SetMass(row.selfMass);
            source->selfBody.Reset(link);
        }
        // The receiver is shared by all rows; without this, hits of earlier rows would be counted
        // again.
        receiver->received.clear();
        source->Action(target, {row.speed, 0, 0}, {0, row.spin, 0}, {0, 0, row.impulse}, ColliderOf(target),
                       std::nullopt);
        if (row.delivered < 0) {
            EXPECT_TRUE(receiver->received.empty());
        } else {
            ASSERT_EQ(receiver->received.size(), 1u);
            EXPECT_NEAR(receiver->received[0].damage, row.delivered, 1e-3f);
        }
    }
}

TEST_F(PropsTest, FormulaB_IgnoringVelocity_StaysBelowItsThreshold) {
    auto* source = engine::GameObject::Create("Source")->AddComponent<DamageSource>();
    source->formulaType = DamageSource::FormulaType::B;
    source->isIgnoreVelocity = true;
    // Inputs this large would push the curve close to 100 if they counted. Ignored, they leave
    // energy 0 and 100 / (1 + e^5), about 0.67.
    const float value = source->CalcDamageB(100, 100, 100);
    EXPECT_NEAR(value, 100.0f / (1.0f + std::exp(5.0f)), 1e-4f);
    EXPECT_LT(value, DamageSource::THRESHOLD_B);
}

TEST_F(PropsTest, CollisionPath_FindsReceiverAboveStruckBody_WithClosestPointOnStruckCollider) {
    auto* prop = engine::GameObject::Create("Prop");
    // The receiver sits on the parent and the body on the child, so the source has to search
    // upward from the struck body.
    auto* receiver = prop->AddComponent<AttackRecorder>();
    engine::Rigidbody* part = Body("Part", {0, 0, 0}, prop->transform());
    auto* spinBody = Body("Spin", {0, 5, 0});
    spinBody->SetAngularVelocity({0, 0, 5});
    auto* source = engine::GameObject::Create("Source")->AddComponent<DamageSource>();
    // A speed of 3 adds nothing to formula A, but a spin of 5 is one above the limit of 4 and
    // gives the full factor.
    source->angularBody.Reset(spinBody);

    // Slow, but the spin body turns fast enough for the full 50.
    FakeCollision hit(part, ColliderOf(part), {3, 0, 0}, {2, 0, 0}, {0, 7, 0});
    source->HandleCollisionEnter(hit);

    ASSERT_EQ(receiver->received.size(), 1u);
    const auto& got = receiver->received[0];
    EXPECT_EQ(got.rigidbody, part);
    EXPECT_FLOAT_EQ(got.damage, 50.0f);
    EXPECT_EQ(got.hitCollider, ColliderOf(part));
    ASSERT_TRUE(got.hitPosition.has_value());
    // The contact was given at x = 2, outside the box. The closest point of the struck collider
    // lies on its face at 0.5.
    EXPECT_NEAR(got.hitPosition->x, 0.5f, 1e-4f);
    EXPECT_NEAR(got.hitPosition->y, 0.0f, 1e-4f);

    // Nothing to hurt: a body without receiver, and a collision without a body.
    engine::Rigidbody* wall = Body("Wall", {10, 0, 0});
    // With velocity ignored, a hit is worth 50 at any speed, so silence below can only come from
    // the missing receiver or body.
    source->isIgnoreVelocity = true;
    source->HandleCollisionEnter(FakeCollision(wall, ColliderOf(wall), {50, 0, 0}, {10, 0, 0}));
    source->HandleCollisionEnter(FakeCollision(nullptr, ColliderOf(part), {50, 0, 0}, {0, 0, 0}));
    EXPECT_EQ(receiver->received.size(), 1u);
}

TEST_F(PropsTest, TriggerPath_UsesOwnBodyVelocity_AndArrivesWithoutHitPosition) {
    engine::Rigidbody* link = Body("Link", {-3, 0, 0});
    auto* source = link->gameObject()->AddComponent<DamageSource>();
    engine::Rigidbody* target = Body("Target", {0, 0, 0});
    auto* receiver = target->gameObject()->AddComponent<AttackRecorder>();
    Frames(1);
    // Nobody assigned the self body: by the end of the first frame the source has taken the body
    // of its own object.
    ASSERT_EQ(source->selfBody.Get(), link);

    // 20 - 4.5 = 15.5 relative: 25 with the start values.
    link->SetVelocity({20, 0, 0});
    target->SetVelocity({4.5f, 0, 0});
    source->HandleTriggerEnter(ColliderOf(target));

    ASSERT_EQ(receiver->received.size(), 1u);
    EXPECT_NEAR(receiver->received[0].damage, 25.0f, 1e-3f);
    EXPECT_EQ(receiver->received[0].hitCollider, ColliderOf(target));
    EXPECT_FALSE(receiver->received[0].hitPosition.has_value());

    // A static collider has no body to hurt.
    auto* ground = engine::GameObject::Create("Ground");
    // The receiver is on the very object that is touched, so the body is the one thing it lacks.
    ground->AddComponent<AttackRecorder>();
    auto* groundCollider = ground->AddComponent<engine::BoxCollider>();
    engine::PhysicsWorld::Get(&scene)->FlushPending();
    source->isIgnoreVelocity = true;
    source->HandleTriggerEnter(groundCollider);
    EXPECT_EQ(receiver->received.size(), 1u);
    EXPECT_TRUE(ground->GetComponent<AttackRecorder>()->received.empty());
}

TEST_F(PropsTest, Pipelines_RunOnlyAboveThreshold_AndTheirAttributeStaysWithTheSource) {
    engine::Rigidbody* target = Body("Target");
    auto* receiver = target->gameObject()->AddComponent<AttackRecorder>();
    auto* source = engine::GameObject::Create("Source")->AddComponent<DamageSource>();

    source->Action(target, {16, 0, 0}, Vector3(0.0f), Vector3(0.0f), nullptr, std::nullopt);
    EXPECT_FALSE(source->attribute.IsBurn);

    auto igniter = std::make_shared<Igniter>();
    source->DamagePipelines().push_back(igniter);
    // Speed 1 stays below the threshold, so the pipeline is not even asked, though it would double
    // the damage.
    source->Action(target, {1, 0, 0}, Vector3(0.0f), Vector3(0.0f), nullptr, std::nullopt);
    EXPECT_EQ(igniter->calls, 0);

    source->Action(target, {16, 0, 0}, Vector3(0.0f), Vector3(0.0f), nullptr, std::nullopt);
    // The weak hit in between left no record. The first entry is the plain 50, the second the same
    // 50 doubled and burning.
    ASSERT_EQ(receiver->received.size(), 2u);
    EXPECT_FALSE(receiver->received[0].attribute.IsBurn);
    EXPECT_FLOAT_EQ(receiver->received[1].damage, 100.0f);
    EXPECT_TRUE(receiver->received[1].attribute.IsBurn);
    // The attribute returned by the pipeline is stored in the source itself, beyond the hit that
    // changed it.
    EXPECT_TRUE(source->attribute.IsBurn);
}

TEST(HPModuleTest, Damage_KeepsLivingModuleInRange_AndNeverRevivesTheDead) {
    struct Row {
        int max, current, damage, expected;
    };
    // Healing does not lift a module from 0, and healing 2 by 10 stops at the maximum of 5. In the
    // last row 1 + 2147483647 is one more than an int can hold, and the result must still be 5
    // rather than a wrapped negative number.
    const Row rows[] = {
        {5, 2, 3, 0}, {5, 0, -10, 0},        {5, 2, -10, 5},
        {5, 5, 1, 4}, {5, 3, 2147483647, 0}, {5, 1, -2147483647, 5},
    };
    // There is no fixture here, so the test resets the clock and makes its own scene before it
    // creates an object.
    engine::Time::Reset();
    engine::Scene scene;
    auto* hp = engine::GameObject::Create("Part")->AddComponent<HPModule>();
    EXPECT_EQ(hp->MaxHP(), 1);
    EXPECT_EQ(hp->CurrentHP(), 1);
    for (const Row& row : rows) {
        hp->SetMaxHP(row.max);
        // Setting the value directly does bring a dead module back: the second row ends at 0, and
        // the third starts from 2 on the same module.
        hp->SetCurrentHP(row.current);
        hp->Damage(row.damage);
        EXPECT_EQ(hp->CurrentHP(), row.expected) << row.current << " - " << row.damage;
        EXPECT_EQ(hp->IsAlive(), row.expected > 0);
        EXPECT_EQ(hp->IsDead(), row.expected <= 0);
    }
    hp->Setup(8);
    EXPECT_EQ(hp->CurrentHP(), 8);
    hp->Damage(6);
    // Clearing refills to the maximum, here from 2 back to 8.
    hp->Clear();
    EXPECT_EQ(hp->CurrentHP(), 8);
    EXPECT_EQ(hp->MaxHP(), 8);
}
