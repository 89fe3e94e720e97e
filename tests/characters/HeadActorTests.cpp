/*
 * Tests how HeadActor answers look requests and body state, with a neck, one eyeball and one lid
 * built by hand. A request goes out through the shared event emitter; the head accepts or ignores
 * it by strength and priority, then blends its look ratio in over the following frames and out
 * once the request expires. The body's flags and strain ratios take a second path, through Eyes to
 * the lids and the eyeball's material. Tests that build several heads destroy the old body and run
 * a frame before making the next one, so one request does not reach two heads.
 */
#include "CharacterTestKit.h"

#include "characters/Eyes.h"
#include "engine/render/Camera.h"
#include "slash/LookAtData.h"

#include <cmath>

namespace {

class HeadTest : public CharacterTest {
protected:
    // The limit is applied both ways, from -limit to limit, and one transform serves as both neck
    // and head. The frame at the end lets the components start, so fields that a test sets on the
    // returned head act from the second frame on.
    HeadActor* MakeHead(engine::Vector3 limit = engine::Vector3(60, 60, 0)) {
        body = engine::GameObject::Create("Body");
        auto* neck = engine::GameObject::Create("Neck", body->transform());
        neck->transform()->SetLocalPosition(engine::Vector3(0, 1.6f, 0));
        head = neck->AddComponent<HeadActor>();
        head->neckTransform.Reset(neck->transform());
        head->headTransform.Reset(neck->transform());
        head->minRotation = -limit;
        head->maxRotation = limit;
        head->lookAtTransitionScale = 1000;
        auto* faceObject = engine::GameObject::Create("Face", neck->transform());
        face = faceObject->AddComponent<Eyes>();
        auto* eyeball = engine::GameObject::Create("Eyeball", faceObject->transform());
        auto* renderer = eyeball->AddComponent<engine::MeshRenderer>();
        renderer->SetSharedMaterial(engine::Material::Create("Lit"));
        face->eyeballs.emplace_back(eyeball);
        auto* lid = engine::GameObject::Create("Lid", faceObject->transform());
        face->topEyelids.emplace_back(lid);
        // Shut is a pitch of 0 and wide open is -80, so the lid's angle alone tells which one was
        // applied.
        face->topEyelidsCloseRotation = engine::Vector3(0, 0, 0);
        face->topEyelidsOpenRotation = engine::Vector3(-80, 0, 0);
        head->eyes.Reset(face);
        Frames(1);
        return head;
    }
    // Delivered at once: tests read the head's state straight after, without a frame. The default
    // point is level with the neck and directly to its right, 90 degrees from forward and so
    // beyond the usual 60 degree limit.
    void Request(float strength, int priority = 0, float duration = 1, bool shocked = false,
                 engine::Vector3 position = engine::Vector3(5, 1.6f, 0)) {
        LookAtData data;
        data.Position = position;
        data.Strength = strength;
        data.Priority = priority;
        data.Duration = duration;
        data.IsShocked = shocked;
        Corvane::EventEmitter::Singleton().Emit(data);
    }
    // Steps by 10 ms of engine time. The small tolerance keeps rounding in the summed time from
    // adding one more frame.
    void Seconds(float seconds) {
        const float end = engine::Time::time() + seconds;
        while (engine::Time::time() < end - 1e-4f) Frames(1, 1.0f / 100.0f);
    }
    // Normalised so that a turn to the left reads as a negative angle and not as one near 360.
    float NeckYaw() const {
        return HeadActor::NormalizeAngle(engine::Quat::EulerAngles(head->NeckTransform()->LocalRotation()).y);
    }

    engine::GameObject* body = nullptr;
    HeadActor* head = nullptr;
    Eyes* face = nullptr;
};

} // namespace

TEST(HeadActorAngles, NormalizeAndClamp_UseTheRemainderOfAFullTurn) {
    struct Case {
        float angle, normalized;
    };
    // 750 and -600 lie beyond a full turn: only the remainder decides the side.
    for (const Case c : {Case{270, -90}, Case{-190, 170}, Case{180, 180}, Case{-180, -180}, Case{750, 30},
                         Case{-600, 120}, Case{45, 45}}) {
        SCOPED_TRACE(c.angle);
        // For example, 750 leaves 30 after two full turns, and -600 leaves -240, which is 120 the
        // other way round. Exactly 180 and -180 keep their sign.
        EXPECT_FLOAT_EQ(HeadActor::NormalizeAngle(c.angle), c.normalized);
    }
    // 350 has to become -10 before the limits apply; clamped as it stands, it would end up at 30.
    EXPECT_FLOAT_EQ(HeadActor::ClampAngle(350, -30, 30), -10);
    EXPECT_FLOAT_EQ(HeadActor::ClampAngle(90, -30, 30), 30);
}

TEST_F(HeadTest, Requests_ByStrength_BlendInAtTheirRate) {
    struct Case {
        float strength;
        bool followed;
        bool surprised;
        // Seconds until the blend reaches 1.
        float blend;
    };
    for (const Case c :
         {Case{0.2f, false, false, 0}, Case{0.21f, true, false, 0.3f}, Case{0.8f, true, true, 0.1f}}) {
        SCOPED_TRACE(c.strength);
        MakeHead();
        Request(c.strength);
        EXPECT_EQ(head->IsFollowing(), c.followed);
        EXPECT_EQ(head->IsSurprised, c.surprised);
        if (c.followed) {
            // Halfway through, a wide band is enough to show that the ratio is moving and has not
            // jumped. The second wait adds two spare frames, so the weak request is read at 0.32 s
            // of its 0.3 s blend, well inside its one second duration.
            Seconds(c.blend * 0.5f);
            EXPECT_GT(head->LookAtRatio(), 0.2f);
            EXPECT_LT(head->LookAtRatio(), 0.8f);
            Seconds(c.blend * 0.5f + 0.02f);
            EXPECT_FLOAT_EQ(head->LookAtRatio(), 1.0f);
            EXPECT_GT(NeckYaw(), 30.0f) << "turned toward the point on its right";
        } else {
            Seconds(0.5f);
            EXPECT_EQ(head->LookAtRatio(), 0.0f);
        }
        engine::Destroy(body);
        Frames(1);
    }
}

TEST_F(HeadTest, Requests_ByPriority_LowerIgnored_EqualRestartsTheTimer_EndBlendsOut) {
    MakeHead();
    Request(0.5f, 2, 0.5f);
    Seconds(0.3f);
    // Both are strong enough to surprise the head, so a calm face shows that neither was accepted.
    Request(0.9f, 1, 5.0f);
    Request(0.9f, 0, 5.0f);
    EXPECT_FALSE(head->IsSurprised);
    EXPECT_EQ(head->CurrentPriority(), 2);
    // Sent at 0.3 s, this moves the end from 0.5 s to 0.8 s. Priority 2 therefore still holds at
    // 0.6 s and is gone at 0.85 s.
    Request(0.5f, 2, 0.5f);
    Seconds(0.3f);
    EXPECT_EQ(head->CurrentPriority(), 2) << "the timer started again";
    Seconds(0.25f);
    EXPECT_EQ(head->CurrentPriority(), 0);
    EXPECT_FALSE(head->IsFollowing());
    // A little longer than the 0.3 s blend, so the ratio has reached exactly 0.
    Seconds(0.35f);
    EXPECT_EQ(head->LookAtRatio(), 0.0f);
}

TEST_F(HeadTest, ZeroLimits_KeepTheNeckOnItsParent_RagdollKeepsPhysicsPoseWhileEyesFollow) {
    MakeHead(engine::Vector3(0.0f));
    // The body is turned so that a neck held to the world would differ from one held to its
    // parent; only the latter keeps a local rotation near identity.
    body->transform()->SetRotation(engine::Quat::Euler(0, 30, 0));
    Request(0.9f, 0, 5, false, engine::Vector3(-5, 3, 0));
    Seconds(0.3f);
    EXPECT_LT(engine::Quat::Angle(head->NeckTransform()->LocalRotation(), engine::Quat::Identity), 0.5f);

    engine::Destroy(body);
    Frames(1);
    MakeHead();
    // Marks the body as driven by physics: the head must leave the neck's pose alone, and only the
    // eyes turn to the point.
    head->IsRagdollBody = true;
    const engine::Quaternion pose = engine::Quat::Euler(10, 0, 0);
    head->NeckTransform()->SetLocalRotation(pose);
    Request(0.9f);
    Seconds(0.3f);
    EXPECT_LT(engine::Quat::Angle(head->NeckTransform()->LocalRotation(), pose), 0.01f);
    EXPECT_GT(face->eyeballsXProgress, 0.5f) << "the point is on the right";
}

TEST_F(HeadTest, Expression_FromBodyState) {
    struct Case {
        const char* name;
        bool alive, broken;
        float force, torque, forceThreshold;
        bool override;
        float pupils, teary, jump;
    };
    // The halfway rows fit the share of strain above the threshold: (0.55 - 0.1) / (1 - 0.1) =
    // 0.5, which shrinks the pupils to 0.5 and sets the jump to 0.5. The larger of force and
    // torque decides, so the weaker torque of 0.3 changes nothing. A dead body ignores the strain
    // and gets fixed values.
    const Case cases[] = {
        {"calm", true, false, 0, 0, 0.1f, false, 1, 0, 0},
        {"torn crying", true, true, 0, 0, 0.1f, false, 1, 1, 0},
        {"straining halfway", true, false, 0.55f, 0.3f, 0.1f, true, 0.5f, 0, 0.5f},
        // A force at its limit with a threshold of 1 must not turn the pupils into NaN.
        {"force threshold of 1", true, false, 1.0f, 0.55f, 1.0f, true, 0.5f, 0, 0.5f},
        {"dead stares", false, false, 0.55f, 0.55f, 0.1f, true, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeHead();
        head->IsAliveBody = c.alive;
        head->IsBrokenBody = c.broken;
        head->CurrentForceRatio = c.force;
        head->CurrentTorqueRatio = c.torque;
        head->panicForceThreshold = c.forceThreshold;
        Frames(2);
        EXPECT_EQ(face->IsNeedsOverrideOpenProgress, c.override);
        EXPECT_NEAR(face->pupilsProgress, c.pupils, 1e-4f);
        EXPECT_FLOAT_EQ(face->tearyProgress, c.teary);
        EXPECT_NEAR(face->jumpingProgress, c.jump, 1e-4f);
        // The same values are read again from the material, to show that they get past the Eyes
        // fields to what is drawn.
        engine::Material* eyeball = face->EyeballMaterial(face->eyeballs[0].Get());
        ASSERT_NE(eyeball, nullptr);
        EXPECT_NEAR(eyeball->GetFloat("_ThresholdProgress"), c.pupils, 1e-4f);
        EXPECT_FLOAT_EQ(eyeball->GetFloat("_TearyProgress"), c.teary);
        // Wide open when overridden, shut (the clip gives no opening here) otherwise.
        const float lidPitch = HeadActor::NormalizeAngle(
            engine::Quat::EulerAngles(face->topEyelids[0]->transform()->LocalRotation()).x);
        EXPECT_NEAR(lidPitch, c.override ? -80.0f : 0.0f, 0.1f);
        engine::Destroy(body);
        Frames(1);
    }
}

TEST_F(HeadTest, ForceLookAtCamera_PinsTheHeadFacingTheCameraForAMoment) {
    MakeHead();
    auto* neckBody = head->NeckTransform()->gameObject()->AddComponent<engine::Rigidbody>();
    auto* cameraObject = engine::GameObject::Create("Main Camera");
    cameraObject->SetTag("MainCamera");
    cameraObject->AddComponent<engine::Camera>();
    // Directly behind the head, so facing it takes a half turn, far past the 60 degree limit that
    // ordinary looks obey.
    cameraObject->transform()->SetPosition(engine::Vector3(0, 1.6f, -10));
    head->ForceLookAtCamera();
    // No frame has run yet: the call itself must turn the head and make the neck kinematic, so
    // physics cannot pull it away. The hold is over within 0.05 s.
    EXPECT_TRUE(neckBody->IsKinematic());
    EXPECT_LT(glm::length(head->HeadTransform()->Forward() - engine::Vector3(0, 0, -1)), 1e-3f);
    Seconds(0.05f);
    EXPECT_FALSE(neckBody->IsKinematic());
}
