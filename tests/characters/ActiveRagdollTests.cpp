/*
 * Runs ActiveRagdoll, PidVector3Controller, PidSphere and AnimationPlayerLite on small hand-built
 * scenes and checks what a call or a few frames leave behind. The ragdoll tests start from one
 * character joint: MakeActiveRagdoll swaps it for a configurable joint, makes a virtual body with
 * the same bone path, and adds a follower that passes the virtual bone's rotation to the joint.
 * Disable, SetSpring and Enable then act on that joint's drives. The controller tests isolate one
 * gain at a time and need no scene, while the sphere test uses two gains together on a physics
 * body.
 */
#include "CharacterTestKit.h"

#include "characters/ActiveRagdoll.h"
#include "characters/AnimationPlayerLite.h"
#include "characters/PidSphere.h"
#include "engine/anim/AnimationClip.h"
#include "engine/core/LogCapture.h"
#include "engine/physics/ConfigurableJoint.h"

namespace {

// Tests call Make first, since the pointers are null until then. Make stops short of converting
// the body, so each test decides when MakeActiveRagdoll runs.
class ActiveRagdollTest : public CharacterTest {
protected:
    // A root with an animator, a hips bone and a jointed thigh below it.
    ActiveRagdoll* Make() {
        auto* character = engine::GameObject::Create("Character");
        body = engine::GameObject::Create("Body", character->transform());
        body->AddComponent<engine::Animator>();
        auto* hips = engine::GameObject::Create("Hips", body->transform());
        hipsBody = hips->AddComponent<engine::Rigidbody>();
        auto* thigh = engine::GameObject::Create("Thigh", hips->transform());
        thigh->transform()->SetLocalPosition(engine::Vector3(0, -0.5f, 0));
        thigh->AddComponent<engine::Rigidbody>();
        thigh->AddComponent<engine::CharacterJoint>()->SetConnectedBody(hipsBody);
        active = character->AddComponent<ActiveRagdoll>();
        active->_ragdollBody.Reset(body);
        return active;
    }
    // Null until MakeActiveRagdoll has run, because Make gives the thigh only a CharacterJoint.
    // The path is relative to the body, and the tests use the same path to find the matching bone
    // in the virtual body.
    engine::ConfigurableJoint* ThighJoint() const {
        return body->transform()->Find("Hips/Thigh")->GetComponent<engine::ConfigurableJoint>();
    }

    engine::GameObject* body = nullptr;
    engine::Rigidbody* hipsBody = nullptr;
    ActiveRagdoll* active = nullptr;
};

} // namespace

TEST_F(ActiveRagdollTest, MakeActiveRagdoll_ConvertsOnce_AndFollowersTargetTheNewVirtualBody) {
    Make();
    engine::LogCapture log;
    active->MakeActiveRagdoll();
    Frames(1);
    ASSERT_NE(ThighJoint(), nullptr);
    EXPECT_EQ(body->transform()->Find("Hips/Thigh")->GetComponent<engine::CharacterJoint>(), nullptr);
    EXPECT_EQ(ThighJoint()->AngularXDrive().positionSpring, ActiveRagdoll::CONVERTED_SPRING);
    EXPECT_EQ(ThighJoint()->AngularXMotion(), engine::JointMotion::Limited);
    ASSERT_NE(active->_virtualBody.Get(), nullptr);
    // One jointed bone gives one follower; the hips have no joint at this point and get none.
    ASSERT_EQ(active->Followers().size(), 1u);
    engine::Transform* target = active->Followers()[0]->TargetTransform();
    ASSERT_NE(target, nullptr) << "the followers find their bones in the body just made";
    EXPECT_EQ(target, active->_virtualBody->transform()->Find("Hips/Thigh"));
    EXPECT_TRUE(log.Has(engine::LogType::Info, "VirtualBodyを作成します"));

    // A body that already has configurable joints is not converted again.
    body->transform()->Find("Hips")->gameObject()->AddComponent<engine::CharacterJoint>();
    // The joint just planted on the hips is the probe: a second conversion would have replaced it,
    // as the first one did with the thigh's, and added a second follower.
    active->MakeActiveRagdoll();
    EXPECT_NE(body->transform()->Find("Hips")->GetComponent<engine::CharacterJoint>(), nullptr);
    EXPECT_EQ(active->Followers().size(), 1u);

    // With no body set, the call has to end in a logged error rather than a conversion.
    active->_ragdollBody.Reset();
    active->MakeActiveRagdoll();
    EXPECT_TRUE(log.Has(engine::LogType::Error, "_ragdollBodyをセットしてから実行してください"));
}

TEST_F(ActiveRagdollTest, Followers_EnableAndDisable_SwitchSpringAndMotion_SetSpringWhileDisabledWaits) {
    Make();
    active->MakeActiveRagdoll();
    Frames(1);
    engine::ConfigurableJoint* joint = ThighJoint();
    // Disabling goes limp by zeroing the springs of both drives, while the joint keeps its angular
    // limits.
    active->Disable();
    EXPECT_EQ(joint->AngularXDrive().positionSpring, 0.0f);
    EXPECT_EQ(joint->AngularYZDrive().positionSpring, 0.0f);
    EXPECT_EQ(joint->AngularYMotion(), engine::JointMotion::Limited);
    active->SetSpring(500);
    EXPECT_EQ(joint->AngularXDrive().positionSpring, 0.0f) << "stored, the joint untouched";
    active->Enable();
    EXPECT_EQ(joint->AngularXDrive().positionSpring, 500.0f);
    EXPECT_EQ(joint->AngularYZDrive().positionSpring, 500.0f);
    // The enabled follower frees the angular motion, so the spring alone holds the pose;
    // conversion by itself had left the joint Limited.
    EXPECT_EQ(joint->AngularZMotion(), engine::JointMotion::Free);

    // The follower turns the joint target toward the virtual bone's rotation.
    active->_virtualBody->transform()->Find("Hips/Thigh")->SetLocalRotation(engine::Quat::Euler(30, 0, 0));
    Frames(1);
    // Only the size of the turn is compared, measured from identity, so the check holds whichever
    // way round the joint expresses its target rotation.
    EXPECT_NEAR(engine::Quat::Angle(joint->TargetRotation(), engine::Quat::Identity), 30.0f, 0.1f);
}

TEST(PidTest, Gains_ProportionalAndDerivative) {
    PidVector3Controller proportional(1, 0, 0);
    const engine::Vector3 error =
        proportional.ComputeRequiredForce(engine::Vector3(1, 2, 3), engine::Vector3(2, 0, 3), 0.02f);
    // The error is target minus current: (2, 0, 3) - (1, 2, 3) = (1, -2, 0), passed through
    // unchanged by a gain of 1.
    EXPECT_EQ(error, engine::Vector3(1, -2, 0));

    PidVector3Controller derivative(Gains(0, 0, 1));
    // The controller remembers the last error, zero at first, so the jump to 1 within 0.5 s gives
    // 1 / 0.5 = 2. The same error again has not changed, so the second call gives 0.
    EXPECT_EQ(derivative.ComputeRequiredForce(engine::Vector3(0.0f), engine::Vector3(1, 0, 0), 0.5f),
              engine::Vector3(2, 0, 0));
    EXPECT_EQ(derivative.ComputeRequiredForce(engine::Vector3(0.0f), engine::Vector3(1, 0, 0), 0.5f),
              engine::Vector3(0.0f));

    PidVector3Controller integral(0, 1, 0);
    // The first result is dropped, as the call is made for the sum it leaves: 1 * 0.5 s here and 1
    // * 0.5 s in the next call add up to 1.
    integral.ComputeRequiredForce(engine::Vector3(0.0f), engine::Vector3(1, 0, 0), 0.5f);
    EXPECT_EQ(integral.ComputeRequiredForce(engine::Vector3(0.0f), engine::Vector3(1, 0, 0), 0.5f),
              engine::Vector3(1, 0, 0));
}

TEST_F(CharacterTest, PidSphere_ChangeTarget_CyclesAndSteersTowardIt) {
    auto* ball = engine::GameObject::Create("Ball");
    ball->AddComponent<engine::BoxCollider>();
    auto* body = ball->AddComponent<engine::Rigidbody>();
    auto* pid = ball->AddComponent<PidSphere>();
    pid->gains = Gains(20, 0, 8);
    for (int i = 0; i < 3; ++i) {
        auto* point = engine::GameObject::Create("Point");
        // The points lie at z = 5, 10 and 15, all ahead of the ball, which starts at the origin.
        point->transform()->SetPosition(engine::Vector3(0, 0, 5.0f * (i + 1)));
        pid->targets.emplace_back(point->transform());
    }
    engine::PhysicsWorld::Get(&scene)->FlushPending();
    Frames(1);
    EXPECT_EQ(pid->Target(), pid->targets[0].Get());
    // Starting from index 0, the third change wraps round to the first point. The fourth leaves
    // the second point, at z = 10, as the target for the steering check below.
    const int expected[] = {1, 2, 0, 1};
    for (int i : expected) {
        pid->ChangeTarget();
        EXPECT_EQ(pid->Target(), pid->targets[i].Get());
    }
    Frames(60);
    EXPECT_GT(body->Position().z, 3.0f) << "pulled toward the second point";
}

TEST_F(CharacterTest, AnimationPlayerLite_PlayEnablesOnlyTheChosenAnimator) {
    auto* mesh = engine::GameObject::Create("Mesh")->AddComponent<engine::Animator>();
    auto* virtualBody = engine::GameObject::Create("Virtual")->AddComponent<engine::Animator>();
    auto* lite = engine::GameObject::Create("Player")->AddComponent<AnimationPlayerLite>();
    auto clip = engine::AnimationClip::Load("Animations/Characters/Walk");
    ASSERT_NE(clip, nullptr);
    engine::LogCapture log;
    // Neither animator is set yet, so Play must log the error and return without a crash.
    lite->Play(clip, AnimationPlayerLite::AnimationType::virtualBody);
    EXPECT_TRUE(log.Has(engine::LogType::Error, "Animator is not assigned."));

    lite->meshBodyAnimator.Reset(mesh);
    lite->virtualBodyAnimator.Reset(virtualBody);
    // Set before Play, so the clip has to pick up the stored speed when it starts.
    lite->SetAnimationSpeed(1.5f);
    lite->Play(clip, AnimationPlayerLite::AnimationType::virtualBody);
    EXPECT_FALSE(mesh->Enabled());
    EXPECT_TRUE(virtualBody->Enabled());
    EXPECT_EQ(lite->ActiveAnimator(), virtualBody);
    EXPECT_FLOAT_EQ(lite->CurrentClip().GetSpeed(), 1.5f);
    // Playing on the other body must also switch off the animator that was running, or both would
    // pose at once.
    lite->Play(clip, AnimationPlayerLite::AnimationType::meshBody);
    EXPECT_EQ(lite->ActiveAnimator(), mesh);
    EXPECT_FALSE(virtualBody->Enabled());
    lite->StopAnimator();
    EXPECT_FALSE(lite->IsActiveAnimator());
}
