#include "CharacterTestKit.h"

#include "props/HPModule.h"
#include "slash/LookAtData.h"

#include <cmath>
#include <vector>

namespace {
// Frames enough for the 10 ms ragdoll delay and a few physics steps.
constexpr int SETTLE_FRAMES = 6;
} // namespace

TEST_F(CharacterTest, FragileRagdoll_HitTable_WithoutHitPoints) {
    struct Case {
        const char* name;
        float damage;
        // Joint break asked for, per part: spine, head, arm, forearm.
        bool asked[4];
    };
    const Case cases[] = {
        {"49 breaks nothing", 49, {false, false, false, false}},
        {"50 breaks the own joint", 50, {false, false, true, false}},
        {"99 breaks the own joint", 99, {false, false, true, false}},
        {"100 breaks every joined part", 100, {true, true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeRagdoll();
        Frames(1);
        Hit(arm, c.damage);
        // Kinematic until hit; a ragdoll from the hit on, whatever the damage.
        EXPECT_FALSE(arm->IsKinematic());
        EXPECT_TRUE(headActor->IsRagdollBody);
        engine::Rigidbody* jointed[] = {spine, head, arm, forearm};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(BreakAsked(jointed[i]), c.asked[i]) << jointed[i]->gameObject()->Name();
        engine::Destroy(ragdoll->gameObject());
        Frames(1);
    }
}

TEST_F(CharacterTest, FragileRagdoll_HitPoints_ThirdHitOfThirtyBreaks_RootKeepsThresholds) {
    MakeRagdoll(40);
    Frames(1);
    ASSERT_NE(arm->GetComponent<HPModule>(), nullptr);
    EXPECT_EQ(pelvis->GetComponent<HPModule>(), nullptr);
    const int expected[] = {25, 10, 0};
    for (int i = 0; i < 3; ++i) {
        Hit(arm, 30);
        EXPECT_EQ(arm->GetComponent<HPModule>()->CurrentHP(), expected[i]);
        EXPECT_EQ(BreakAsked(arm), i == 2);
    }
    // 200 on a part with hit points takes 100 off and breaks only that joint.
    Hit(forearm, 200);
    EXPECT_TRUE(BreakAsked(forearm));
    EXPECT_FALSE(BreakAsked(spine));
    // The root has no joint of its own, so 100 on it breaks what hangs on it.
    Hit(pelvis, 100);
    EXPECT_TRUE(BreakAsked(spine));
    EXPECT_TRUE(BreakAsked(head));
}

TEST_F(CharacterTest, FragileRagdoll_HeavyHitRightAfterTheSwitch_StillBreaks) {
    // The joints become breakable 10 ms after the first hit; during another character's hit stop
    // that step comes before the next physics step, and the break this hit asked for must survive it.
    MakeRagdoll();
    // Frames of one fixed step each, so the hit lands right after a physics step.
    const float step = engine::Time::fixedDeltaTime();
    Frames(2, step);
    engine::Time::SetTimeScale(0.1f);
    Hit(spine, 100);
    Frames(30, step);
    engine::Time::SetTimeScale(1.0f);
    for (engine::Rigidbody* body : {spine, head, arm, forearm})
        EXPECT_EQ(JointOf(body), nullptr) << body->gameObject()->Name();
    EXPECT_FALSE(ragdoll->IsAlive());
    EXPECT_EQ(completions, 1);
}

TEST_F(CharacterTest, FragileRagdoll_Breaks_ImportantKillsOnce_OtherOnlyMarksBroken) {
    MakeRagdoll();
    Frames(1);
    Hit(pelvis, 10);
    Frames(SETTLE_FRAMES);
    ASSERT_EQ(JointOf(arm)->BreakForce(), ragdoll->maxBreakForce);

    Hit(forearm, 60);
    Frames(SETTLE_FRAMES);
    EXPECT_EQ(JointOf(forearm), nullptr);
    EXPECT_TRUE(headActor->IsBrokenBody);
    EXPECT_TRUE(ragdoll->IsAlive());
    EXPECT_EQ(completions, 0);

    std::vector<LookAtData> looks;
    Corvane::EventEmitter::Singleton().On<LookAtData>([&](const LookAtData& d) { looks.push_back(d); });
    Hit(head, 60);
    Frames(SETTLE_FRAMES);
    EXPECT_FALSE(ragdoll->IsAlive());
    EXPECT_FALSE(headActor->IsAliveBody);
    ASSERT_EQ(looks.size(), 1u);
    EXPECT_EQ(looks[0].Target.Get(), head->transform());
    EXPECT_EQ(looks[0].Priority, 2);
    EXPECT_TRUE(looks[0].IsShocked);

    // More breaks, an important burn: still one completion.
    Hit(spine, 100, true);
    Frames(SETTLE_FRAMES);
    EXPECT_EQ(completions, 1);
}

TEST_F(CharacterTest, FragileRagdoll_Burn_KillsThroughAttachedArmOnly) {
    struct Case {
        const char* name;
        bool tornOff;
        bool alive;
    };
    for (const Case& c : {Case{"attached arm", false, false}, Case{"torn-off arm", true, true}}) {
        SCOPED_TRACE(c.name);
        completions = 0;
        MakeRagdoll();
        Frames(1);
        Hit(pelvis, 10);
        Frames(SETTLE_FRAMES);
        if (c.tornOff) {
            Hit(arm, 60);
            Frames(SETTLE_FRAMES);
            ASSERT_EQ(JointOf(arm), nullptr);
        }
        Hit(forearm, 10, true);
        EXPECT_EQ(ragdoll->IsAlive(), c.alive);
        EXPECT_EQ(completions, c.alive ? 0 : 1);
        auto burn = [](engine::Rigidbody* body) {
            return body->GetComponent<JointRelationships>()->Materials()[0]->GetFloat("_BurnProgress");
        };
        EXPECT_FLOAT_EQ(burn(forearm), 0.15f);
        EXPECT_FLOAT_EQ(burn(arm), 0.15f);
        EXPECT_FLOAT_EQ(burn(pelvis), c.tornOff ? 0.0f : 0.15f);
        engine::Destroy(ragdoll->gameObject());
        Frames(1);
    }
}

TEST_F(CharacterTest, FragileRagdoll_Death_FadesOwnMaterialsOnly) {
    MakeRagdoll();
    auto shared = pelvis->GetComponent<engine::MeshRenderer>()->sharedMaterial();
    Frames(1);
    Hit(head, 100);
    Frames(SETTLE_FRAMES);
    ASSERT_FALSE(ragdoll->IsAlive());
    const engine::Color base =
        pelvis->GetComponent<JointRelationships>()->Materials()[0]->GetColor("_BaseColor");
    float h = 0, s = 0, v = 0;
    engine::Color::RGBToHSV(base, h, s, v);
    EXPECT_NEAR(s, 0.75f * 0.75f, 1e-3f);
    EXPECT_NEAR(v, 0.75f, 1e-3f);
    EXPECT_FLOAT_EQ(base.a, 1.0f);
    const engine::Color emission =
        pelvis->GetComponent<JointRelationships>()->Materials()[0]->GetColor("_Emission");
    EXPECT_EQ(emission.r + emission.g + emission.b, 0.0f);
    EXPECT_FLOAT_EQ(emission.a, 1.0f);
    EXPECT_FLOAT_EQ(shared->GetColor("_BaseColor").g, 0.5f);
}

TEST_F(CharacterTest, FragileRagdoll_ToRagdoll_SecondCallAndNoAnimatorDoNothing) {
    MakeRagdoll();
    int ragdolls = 0;
    ragdoll->onRagdoll.AddListener([&] { ++ragdolls; });
    Frames(1);
    ragdoll->ToRagdoll(false);
    ragdoll->ToRagdoll(true);
    Frames(SETTLE_FRAMES);
    EXPECT_EQ(ragdolls, 1);
    EXPECT_FALSE(player->IsActiveAnimator());
    engine::Destroy(ragdoll->gameObject());
    Frames(1);

    // Without an enabled animator the parts stay kinematic and the joints unbreakable.
    MakeRagdoll();
    ragdoll->animationPlayer.Reset();
    Frames(1);
    Hit(arm, 99);
    Frames(SETTLE_FRAMES);
    EXPECT_TRUE(spine->IsKinematic());
    EXPECT_TRUE(std::isinf(JointOf(spine)->BreakForce()));
}

TEST_F(CharacterTest, FragileRagdoll_ForceRatio_ZeroLimitGivesZero) {
    MakeRagdoll();
    ragdoll->maxBreakForce = 0;
    ragdoll->maxBreakTorque = 0;
    engine::Physics::SetGravity(engine::Vector3(0, -9.81f, 0));
    Frames(1);
    ragdoll->ToRagdoll(false);
    Frames(SETTLE_FRAMES);
    EXPECT_EQ(headActor->CurrentForceRatio, 0.0f);
    EXPECT_EQ(headActor->CurrentTorqueRatio, 0.0f);
}

TEST_F(CharacterTest, FragileRagdoll_ForceRatio_FollowsJointStrain) {
    MakeRagdoll();
    ragdoll->maxBreakForce = 1e9f;
    ragdoll->maxBreakTorque = 1e9f;
    engine::Physics::SetGravity(engine::Vector3(0, -9.81f, 0));
    // Pinned pelvis: the rest hangs on its joints.
    Frames(1);
    ragdoll->ToRagdoll(false);
    pelvis->SetIsKinematic(true);
    Frames(SETTLE_FRAMES * 3);
    EXPECT_GT(ragdoll->CurrentMaxForce(), 0.0f);
    EXPECT_GT(headActor->CurrentForceRatio, 0.0f);
    EXPECT_LT(headActor->CurrentForceRatio, 1.0f);
}
