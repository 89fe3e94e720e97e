/*
 * Checks how a chain rig reacts when a link strikes something, how activation releases the links
 * and deactivation puts them back, and that a freshly copied link already deals damage. The table
 * test asks the static FeedbackFor directly. The fixture tests push a hand-made collision into a
 * link and read the result from particle counts, the recording feedback and the LookAtData events
 * caught on the global emitter. That emitter and the layer names outlive a test, so the fixture
 * resets them afterwards.
 */
#include "SlashTestKit.h"

#include "engine/core/Layers.h"
#include "engine/data/Resources.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/PhysicsTypes.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/ParticleSystem.h"
#include "framework/EventEmitter.h"
#include "props/DamageSource.h"
#include "slash/Chain.h"
#include "slash/ChainSystem.h"
#include "slash/LookAtData.h"
#include "slash/SlashTypes.h"

#include <gtest/gtest.h>

using engine::Vector3;

// The speeds sit around the steps of the function: 15.9 and 16 bracket the slowest counted hit,
// and 20 and 32 lie on either side of the point where ground effects and the 0.25 shake set in.
// From 32 to 40 the strength climbs 0.05 per unit, which would give 1.5 at 60, so the rows at 60
// pin the cap of 1. Hit stop runs in a straight line: 20 is a quarter of the way from 16 to 32, so
// 0.04 + 0.25 * 0.08 = 0.06.
TEST(ChainImpact, FeedbackTable) {
    struct Case {
        float v;
        bool onGround;
        bool counted, groundEffects, sounds;
        float shake, strength, hitStop;
    };
    // Object hits stop the action from 40 ms at the slowest counted hit to 120 ms from v 32 on.
    const Case cases[] = {
        {15.9f, false, false, false, false, 0, 0, 0},      {15.9f, true, false, false, false, 0, 0, 0},
        {16, false, true, false, true, 0.1f, 0, 0.04f},    {20, false, true, false, true, 0.1f, 0, 0.06f},
        {20, true, true, false, false, 0.1f, 0, 0},        {40, true, true, true, false, 0.25f, 0.5f, 0},
        {40, false, true, false, true, 0.1f, 0.5f, 0.12f}, {32, true, true, true, false, 0.25f, 0.1f, 0},
        {60, true, true, true, false, 0.25f, 1, 0},        {60, false, true, false, true, 0.1f, 1, 0.12f},
    };
    for (const Case& c : cases) {
        // Names the failing row, since the expectations below are shared by the whole table.
        SCOPED_TRACE(::testing::Message() << "v " << c.v << " ground " << c.onGround);
        const ChainSystem::ImpactFeedback f = ChainSystem::FeedbackFor(c.v, c.onGround);
        EXPECT_EQ(f.counted, c.counted);
        EXPECT_EQ(f.groundEffects, c.groundEffects);
        EXPECT_EQ(f.sounds, c.sounds);
        EXPECT_FLOAT_EQ(f.shakeAmount, c.shake);
        EXPECT_NEAR(f.lookAtStrength, c.strength, 1e-6f);
        EXPECT_NEAR(f.hitStop, c.hitStop, 1e-6f);
    }
}

// A chain of two links with the three effects, a struck object and a ground object.
class ChainFixture : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Time::Reset();
        RegisterSlashTypes();
        engine::Layers::SetName(8, "Ground");
        auto* root = engine::GameObject::Create("Chain");
        for (int i = 0; i < 2; ++i) {
            auto* link = engine::GameObject::Create("Link", root->transform());
            // Link 1 gets an offset and a 10 degree turn so that a restored pose can be told apart
            // from a zeroed one.
            link->transform()->SetLocalPosition({0, -float(i), 0});
            link->transform()->SetLocalRotation(engine::Quat::Euler(0, 0, 10.0f * i));
            auto* body = link->AddComponent<engine::Rigidbody>();
            body->SetIsKinematic(true);
            // Only link 0 uses gravity, which lets the activation test see that the setting is
            // remembered per link.
            body->SetUseGravity(i == 0);
            links.push_back(link->AddComponent<Chain>());
        }
        impact = engine::GameObject::Create("Impact")->AddComponent<engine::ParticleSystem>();
        ground = engine::GameObject::Create("Dust")->AddComponent<engine::ParticleSystem>();
        crack = engine::GameObject::Create("Crack")->AddComponent<engine::ParticleSystem>();
        // The root stays inactive while the system is added and its list and effects are filled
        // in, so they are in place before the system is switched on.
        root->SetActive(false);
        system = root->AddComponent<ChainSystem>();
        for (Chain* link : links) system->list.emplace_back(link);
        system->impactEffect = impact;
        system->groundEffect = ground;
        system->SetCrackEffect(crack);
        root->SetActive(true);
        groundObject = engine::GameObject::Create("Ground");
        // The lookup by name depends on the SetName call at the top of SetUp.
        groundObject->SetLayer(engine::Layers::NameToLayer("Ground"));
        propObject = engine::GameObject::Create("Prop");
        // The lambda holds this fixture, so it must be off the emitter before the fixture is
        // destroyed; TearDown sees to that.
        lookAtListener = Corvane::EventEmitter::Singleton().On<LookAtData>(
            [this](const LookAtData& d) { lookAts.push_back(d); });
    }
    // Without the Clear, an event sent by a later test would call into a destroyed fixture, and
    // the renamed layer would carry over as well.
    void TearDown() override {
        Corvane::EventEmitter::Singleton().Clear();
        engine::Layers::ResetToDefaults();
    }
    // Delivers one contact to link 1 directly, without a physics step, so callers can check the
    // result at once. The relative velocity lies along one axis, which makes its length exactly v.
    void Hit(float v, engine::GameObject* struck, Vector3 point) {
        contact.point = point;
        engine::Collision c;
        c.gameObject = struck;
        c.relativeVelocity = {0, v, 0};
        c.contacts = &contact;
        c.contactCount = 1;
        links[1]->HandleCollisionEnter(c);
    }

    // Declared first, so it exists before SetUp creates objects and is destroyed after the other
    // members.
    engine::Scene scene;
    RecordingFeedback feedback;
    std::vector<Chain*> links;
    ChainSystem* system = nullptr;
    engine::ParticleSystem *impact = nullptr, *ground = nullptr, *crack = nullptr;
    engine::GameObject *groundObject = nullptr, *propObject = nullptr;
    // A member rather than a local of Hit because the collision only points at its contacts.
    engine::ContactPoint contact;
    std::vector<LookAtData> lookAts;
    Corvane::EventEmitter::ListenerId lookAtListener = 0;
};

TEST_F(ChainFixture, HardGroundHit_DustAndCrackAtGroundLevel_StrongShake_NoSound) {
    Hit(40, groundObject, {1, 0.3f, 2});
    EXPECT_EQ(impact->particleCount(), 1);
    EXPECT_EQ(ground->particleCount(), 1);
    EXPECT_EQ(crack->particleCount(), 1);
    // The crack takes x and z from the contact but a fixed height of 0.01, as does the look-at
    // position; the impact effect stays at the contact's own height of 0.3.
    EXPECT_EQ(crack->transform()->Position(), Vector3(1, 0.01f, 2));
    EXPECT_EQ(impact->transform()->Position(), Vector3(1, 0.3f, 2));
    ASSERT_EQ(feedback.shakes.size(), 1u);
    // Shakes are recorded as pairs of duration and amount.
    EXPECT_FLOAT_EQ(feedback.shakes[0].first, 0.1f);
    EXPECT_FLOAT_EQ(feedback.shakes[0].second, 0.25f);
    EXPECT_TRUE(feedback.sounds.empty());
    EXPECT_EQ(feedback.vibrations, 0);
    ASSERT_EQ(lookAts.size(), 1u);
    EXPECT_FLOAT_EQ(lookAts[0].Strength, 0.5f);
    EXPECT_EQ(lookAts[0].Position, Vector3(1, 0.01f, 2));
    // Only the range of the duration is fixed here, not a value.
    EXPECT_GE(lookAts[0].Duration, 0.5f);
    EXPECT_LE(lookAts[0].Duration, 0.8f);
    EXPECT_FALSE(lookAts[0].IsShocked);
    EXPECT_EQ(lookAts[0].Priority, 0);
}

// The hits share one recorder, so the later numbers are running totals: a count that stays the
// same means the latest hit added nothing.
TEST_F(ChainFixture, ObjectHit_BothSoundsAndVibration_SoftGroundHitOnlyShakes_SlowHitNothing) {
    Hit(20, propObject, {0, 1, 0});
    ASSERT_EQ(feedback.sounds.size(), 2u);
    EXPECT_EQ(feedback.sounds[0].name, "Lab/chain-hit4");
    EXPECT_FLOAT_EQ(feedback.sounds[0].volume, -18);
    EXPECT_EQ(feedback.sounds[1].name, "Lab/chain-impact2");
    EXPECT_FLOAT_EQ(feedback.sounds[1].volume, -10);
    EXPECT_TRUE(feedback.sounds[0].randomPitch && feedback.sounds[1].randomPitch);
    EXPECT_EQ(feedback.vibrations, 1);
    ASSERT_EQ(lookAts.size(), 1u);
    // A hit below the strength range still sends its event, with strength 0.
    EXPECT_FLOAT_EQ(lookAts[0].Strength, 0);

    Hit(20, groundObject, {0, 0, 0});
    EXPECT_EQ(feedback.sounds.size(), 2u);
    EXPECT_EQ(feedback.shakes.size(), 2u);
    EXPECT_FLOAT_EQ(feedback.shakes[1].second, 0.1f);
    EXPECT_EQ(ground->particleCount(), 0);
    // The impact effect plays for the soft ground hit too; only the dust needs a hard one.
    EXPECT_EQ(impact->particleCount(), 2);

    Hit(15.9f, propObject, {0, 0, 0});
    EXPECT_EQ(impact->particleCount(), 2);
    EXPECT_EQ(feedback.shakes.size(), 2u);
    EXPECT_EQ(lookAts.size(), 2u);
    ASSERT_EQ(feedback.hitStops.size(), 1u) << "only the counted object hit stops the action";
    EXPECT_FLOAT_EQ(feedback.hitStops[0], 0.06f);
    Hit(40, groundObject, {0, 0, 0});
    EXPECT_EQ(feedback.hitStops.size(), 1u) << "the ground never does";
}

TEST_F(ChainFixture, CountedHit_StartsTheBurstsBeneathTheImpactEffect_SlowHitDoesNot) {
    auto* sparksObject = engine::GameObject::Create("Sparks", impact->transform());
    auto* sparks = sparksObject->AddComponent<engine::ParticleSystem>();
    sparks->main.simulationSpace = engine::ParticleSystemSimulationSpace::World;
    // With no steady emission, the eight particles of the burst at time 0 are the only ones that
    // can appear.
    sparks->emission.rateOverTime = 0.0f;
    sparks->emission.bursts.push_back(engine::ParticleBurst{0.0f, 8.0f});
    // Clears whatever adding the component may have started, so a later count can only come from a
    // hit.
    sparks->Stop(false, engine::ParticleSystemStopBehavior::StopEmittingAndClear);
    scene.Step(1.0f / 60.0f);
    ASSERT_EQ(sparks->particleCount(), 0);

    Hit(15.9f, propObject, {0, 0, 0});
    scene.Step(1.0f / 60.0f);
    EXPECT_EQ(sparks->particleCount(), 0);

    Hit(20, groundObject, {3, 0.2f, 1});
    // The burst is emitted as the particle system advances, so it is read after a frame.
    scene.Step(1.0f / 60.0f);
    EXPECT_EQ(sparks->particleCount(), 8);
    EXPECT_EQ(sparks->transform()->Position(), Vector3(3, 0.2f, 1)) << "the burst goes off at the hit";
}

// Activate takes a ratio: 1 gives link scale 3.5 and crack scale 2, 0 gives 1.5 and 1.
TEST_F(ChainFixture, ActivateScalesAndReleases_DeactivateRestoresPoseButNotScale) {
    system->Activate(1);
    for (Chain* link : links) {
        EXPECT_EQ(link->transform()->LocalScale(), Vector3(3.5f));
        EXPECT_FALSE(link->Body()->IsKinematic());
    }
    EXPECT_TRUE(links[0]->Body()->UseGravity());
    EXPECT_FALSE(links[1]->Body()->UseGravity());
    EXPECT_EQ(crack->transform()->LocalScale(), Vector3(2));
    // Activating again without a Deactivate sets the scale afresh rather than multiplying the old
    // one.
    system->Activate(0);
    EXPECT_FLOAT_EQ(links[0]->transform()->LocalScale().x, 1.5f);
    EXPECT_EQ(crack->transform()->LocalScale(), Vector3(1));

    system->Activate(1);
    links[1]->transform()->SetLocalPosition({5, 5, 5});
    links[1]->transform()->SetLocalRotation(engine::Quat::Euler(40, 0, 0));
    system->Deactivate();
    EXPECT_EQ(links[1]->transform()->LocalPosition(), Vector3(0, -1, 0));
    // A quaternion and its negative are the same rotation, hence the absolute value of the dot
    // product.
    EXPECT_NEAR(
        std::fabs(engine::Quat::Dot(links[1]->transform()->LocalRotation(), engine::Quat::Euler(0, 0, 10))),
        1.0f, 1e-5f);
    for (Chain* link : links) {
        EXPECT_TRUE(link->Body()->IsKinematic());
        // Gravity goes off for link 0 as well, although it had it while active.
        EXPECT_FALSE(link->Body()->UseGravity());
        EXPECT_EQ(link->transform()->LocalScale(), Vector3(3.5f));
    }
}

namespace {

// Keeps the damage of each attack it receives, so a test can check both the amount and the number
// of deliveries.
struct CountingReceiver : engine::Component, IReceiveAttack {
    std::vector<float> damages;
    void ReceiveAttack(engine::Rigidbody*, float damage, const DamageSource::Attribute&, engine::Collider*,
                       std::optional<Vector3>) override {
        damages.push_back(damage);
    }
};

} // namespace

TEST(ChainDamage, FreshlyCopiedLink_HasBodyAndSource_ItsCollisionsDealDamage) {
    engine::Time::Reset();
    RegisterSlashTypes();
    engine::Scene scene;
    // Templates live apart from the local scene and are not cleaned up with it, so the test
    // destroys its own at the end.
    engine::Scene& templates = engine::Resources::TemplateScene();
    auto* linkTemplate = templates.CreateObject("Link");
    linkTemplate->AddComponent<engine::Rigidbody>();
    linkTemplate->AddComponent<DamageSource>()->isIgnoreVelocity = true;
    linkTemplate->AddComponent<Chain>();

    auto* target = engine::GameObject::Create("Target");
    target->AddComponent<engine::BoxCollider>();
    auto* targetBody = target->AddComponent<engine::Rigidbody>();
    auto* receiver = target->AddComponent<CountingReceiver>();

    // No frame has run: the rig was just taken from the pool and swings at once.
    auto* link = engine::Instantiate(linkTemplate)->GetComponent<Chain>();
    ASSERT_NE(link->Body(), nullptr);
    EXPECT_EQ(link->rb.Get(), link->Body());
    ASSERT_EQ(link->damageSource.Get(), link->GetComponent<DamageSource>());
    // The references must lead to the copy's own components, not to those of the template.
    EXPECT_EQ(link->damageSource->selfBody.Get(), link->Body());

    engine::Collision c;
    c.rigidbody = targetBody;
    c.gameObject = target;
    c.relativeVelocity = {0, 20, 0};
    link->HandleCollisionEnter(c);
    ASSERT_EQ(receiver->damages.size(), 1u);
    EXPECT_FLOAT_EQ(receiver->damages[0], 50);

    // A source that hears its own collisions is not handed them a second time.
    link->damageSource->isSelfCollisionEvent = true;
    // The count stays at 1 because the link leaves the delivery to the source once the flag is
    // set.
    link->HandleCollisionEnter(c);
    EXPECT_EQ(receiver->damages.size(), 1u);
    engine::DestroyImmediate(linkTemplate);
}
