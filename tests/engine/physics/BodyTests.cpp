#include "PhysicsTestKit.h"

#include "engine/physics/ConfigurableJoint.h"
#include "engine/physics/FixedJoint.h"
#include "engine/physics/HingeJoint.h"

#include <algorithm>

using namespace engine;

TEST_F(PhysicsTest, KinematicBody_FollowsTransform_AndCanSwitchBackAndForth) {
    Rigidbody* body = Box({0, 3, 0});
    body->SetIsKinematic(true);
    Steps(20);
    EXPECT_FLOAT_EQ(body->transform()->Position().y, 3.0f);

    body->transform()->SetPosition({1, 4, 0});
    Steps(2);
    EXPECT_FLOAT_EQ(body->Position().x, 1.0f);
    EXPECT_FLOAT_EQ(body->transform()->Position().y, 4.0f);

    body->SetIsKinematic(false);
    Steps(10);
    float fallen = body->transform()->Position().y;
    EXPECT_LT(fallen, 3.9f);
    EXPECT_LT(body->Velocity().y, -1.0f);

    body->SetIsKinematic(true);
    Steps(10);
    EXPECT_FLOAT_EQ(body->transform()->Position().y, fallen);
    EXPECT_EQ(body->Velocity(), Vec3::Zero);

    // Released again it starts from rest where it was left.
    body->SetIsKinematic(false);
    Steps(1);
    EXPECT_NEAR(body->transform()->Position().y, fallen, 0.01f);
}

TEST_F(PhysicsTest, KinematicBody_PushesDynamicBodyAside) {
    Rigidbody* pusher = Box({0, 0, 0});
    pusher->SetIsKinematic(true);
    Rigidbody* pushed = Box({1.05f, 0, 0});
    pushed->SetUseGravity(false);
    for (int i = 0; i < 20; ++i) {
        pusher->transform()->SetPosition({0.05f * static_cast<float>(i), 0, 0});
        Steps(1);
    }
    EXPECT_GT(pushed->transform()->Position().x, 1.6f);
}

TEST_F(PhysicsTest, ForceModes_ChangeVelocityAsNamed) {
    struct Row {
        ForceMode mode;
        float expected;
    };
    // Mass 2, one 0.02 s step of a push of 10.
    const Row rows[] = {
        {ForceMode::Force, 10.0f / 2.0f * 0.02f},
        {ForceMode::Acceleration, 10.0f * 0.02f},
        {ForceMode::Impulse, 10.0f / 2.0f},
        {ForceMode::VelocityChange, 10.0f},
    };
    for (const Row& row : rows) {
        Rigidbody* body = Box({0, 0, 0});
        body->SetUseGravity(false);
        body->SetMass(2.0f);
        body->AddForce({10, 0, 0}, row.mode);
        scene.Step(Time::fixedDeltaTime());
        EXPECT_NEAR(body->Velocity().x, row.expected, 1e-3f) << static_cast<int>(row.mode);
        DestroyImmediate(body->gameObject());
    }
}

TEST_F(PhysicsTest, ExplosionForce_FallsOffLinearlyWithDistance) {
    struct Row {
        float distance;
        float speed;
    };
    // Impulse 10 on mass 1 within radius 5.
    const Row rows[] = {{1.0f, 8.0f}, {2.5f, 5.0f}, {4.0f, 2.0f}, {6.0f, 0.0f}};
    for (const Row& row : rows) {
        Rigidbody* body = Ball({row.distance, 0, 0}, 0.1f);
        body->SetUseGravity(false);
        body->AddExplosionForce(10, {0, 0, 0}, 5, 0, ForceMode::Impulse);
        EXPECT_NEAR(body->Velocity().x, row.speed, 1e-3f) << row.distance;
        EXPECT_NEAR(body->Velocity().y, 0.0f, 1e-4f);
        DestroyImmediate(body->gameObject());
    }
    // The upwards modifier lowers the centre for the direction only: still 8 units/s, now rising.
    Rigidbody* body = Ball({1, 0, 0}, 0.1f);
    body->SetUseGravity(false);
    body->AddExplosionForce(10, {0, 0, 0}, 5, 1, ForceMode::Impulse);
    EXPECT_NEAR(Vec3::Magnitude(body->Velocity()), 8.0f, 1e-3f);
    EXPECT_NEAR(body->Velocity().x, body->Velocity().y, 1e-3f);
}

TEST_F(PhysicsTest, Interpolation_ShowsPoseBetweenSteps) {
    Rigidbody* body = Box({0, 0, 0});
    body->SetUseGravity(false);
    body->SetInterpolation(RigidbodyInterpolation::Interpolate);
    body->SetVelocity({10, 0, 0});
    // 60 Hz frames against 50 Hz steps: the shown x lags the simulated one by under a step.
    for (int i = 0; i < 30; ++i) scene.Step(1.0f / 60.0f);
    float shown = body->transform()->Position().x;
    float simulated = body->Position().x;
    EXPECT_LE(shown, simulated + 1e-4f);
    EXPECT_GT(shown, simulated - 10.0f * Time::fixedDeltaTime() - 1e-4f);
    EXPECT_NEAR(simulated, 10.0f * Time::fixedTime(), 1e-2f);
}

TEST_F(PhysicsTest, Joint_BreaksAboveItsForce_ReportsOnceAndIsRemoved) {
    struct Row {
        float breakForce;
        bool breaks;
    };
    // A mass of 1 hanging from the world pulls with about 9.81.
    const Row rows[] = {{5.0f, true}, {15.0f, false}, {HUGE_VALF, false}};
    for (const Row& row : rows) {
        Rigidbody* body = Box({0, 5, 0});
        auto* log = body->gameObject()->AddComponent<Recorder>();
        auto* joint = body->gameObject()->AddComponent<FixedJoint>();
        joint->SetBreakForce(row.breakForce);
        Steps(20);
        ASSERT_EQ(log->breaks.size(), row.breaks ? 1u : 0u) << row.breakForce;
        if (row.breaks) {
            EXPECT_GT(log->breaks[0], row.breakForce);
            EXPECT_EQ(body->GetComponent<FixedJoint>(), nullptr);
            EXPECT_LT(body->transform()->Position().y, 4.5f);
        } else {
            EXPECT_NEAR(Vec3::Magnitude(joint->CurrentForce()), 9.81f, 0.5f);
            EXPECT_NEAR(body->transform()->Position().y, 5.0f, 0.01f);
        }
        DestroyImmediate(body->gameObject());
    }
}

TEST_F(PhysicsTest, Joint_BreakForceSetToZero_BreaksAtNextStep) {
    Rigidbody* anchor = Box({0, 5, 0});
    anchor->SetIsKinematic(true);
    Rigidbody* link = Box({0, 3.9f, 0});
    auto* log = link->gameObject()->AddComponent<Recorder>();
    auto* hinge = link->gameObject()->AddComponent<HingeJoint>();
    hinge->SetConnectedBody(anchor);
    hinge->SetAnchor({0, 0.55f, 0});
    Steps(10);
    EXPECT_NEAR(link->transform()->Position().y, 3.9f, 0.02f);
    EXPECT_TRUE(log->breaks.empty());

    hinge->SetBreakForce(0);
    Steps(1);
    EXPECT_EQ(log->breaks.size(), 1u);
    Steps(20);
    EXPECT_EQ(log->breaks.size(), 1u);
    EXPECT_LT(link->transform()->Position().y, 3.5f);
}

TEST_F(PhysicsTest, ConfigurableJoint_AngularDrive_TurnsBodyToTargetRotation) {
    Rigidbody* body = Box({0, 0, 0});
    body->SetUseGravity(false);
    auto* joint = body->gameObject()->AddComponent<ConfigurableJoint>();
    joint->SetXMotion(JointMotion::Locked);
    joint->SetYMotion(JointMotion::Locked);
    joint->SetZMotion(JointMotion::Locked);
    joint->SetAngularXDrive({200.0f, 20.0f});
    joint->SetAngularYZDrive({200.0f, 20.0f});
    // The drive turns the body to the inverse of the target, about the joint's x axis.
    joint->SetTargetRotation(Quat::Euler(-30, 0, 0));
    Steps(150);
    Vector3 euler = body->transform()->EulerAngles();
    EXPECT_NEAR(Mathf::DeltaAngle(euler.x, 30.0f), 0.0f, 2.0f);
    EXPECT_NEAR(Mathf::DeltaAngle(euler.y, 0.0f), 0.0f, 2.0f);
    EXPECT_NEAR(body->transform()->Position().x, 0.0f, 0.01f);
}

// The world's list of bodies is what the level bounds check every step: it holds exactly the
// bodies that step, so one left out would never be removed and a stale one would be read.
TEST_F(PhysicsTest, GetBodies_ListsTheBodiesThatStep_NotDisabledInactiveOrDestroyedOnes) {
    struct Case {
        const char* name;
        void (*change)(engine::GameObject*);
        bool listed;
    };
    const Case cases[] = {
        {"plain", [](engine::GameObject*) {}, true},
        {"componentDisabled",
         [](engine::GameObject* go) { go->GetComponent<engine::Rigidbody>()->SetEnabled(false); }, false},
        {"objectInactive", [](engine::GameObject* go) { go->SetActive(false); }, false},
        {"destroyed", [](engine::GameObject* go) { engine::Destroy(go); }, false},
        {"reactivated",
         [](engine::GameObject* go) {
             go->SetActive(false);
             go->SetActive(true);
         },
         true},
    };
    std::vector<engine::Rigidbody*> bodies;
    for (const Case& c : cases) {
        engine::GameObject* go = engine::GameObject::Create(c.name);
        go->AddComponent<engine::SphereCollider>();
        auto* body = go->AddComponent<engine::Rigidbody>();
        bodies.push_back(body);
        c.change(go);
    }
    Steps(1);
    std::vector<engine::Rigidbody*> listed;
    engine::PhysicsWorld::Get(&scene)->GetBodies(listed);
    for (size_t i = 0; i < std::size(cases); ++i) {
        if (!cases[i].listed) continue;
        EXPECT_EQ(std::count(listed.begin(), listed.end(), bodies[i]), 1) << cases[i].name;
    }
    size_t wanted = 0;
    for (const Case& c : cases) wanted += c.listed ? 1 : 0;
    EXPECT_EQ(listed.size(), wanted);
}

// A body added after others were switched off is built in their kept records (a ball's body and
// collider for a box here) and must start as a new one would: the same throw is, to the bit, where
// a new body's is while in the air (contacts depend on the world's history), and it rests on its
// own faces, not on the ball's radius.
TEST_F(PhysicsTest, BodyBuiltInARemovedBodysRecord_FliesExactlyAsANewOne) {
    struct Throw {
        engine::Vector3 position;
        engine::Quaternion rotation;
        float restingHeight;
    };
    auto toss = [&] {
        engine::Rigidbody* box = Box({0.3f, 4.0f, -0.2f});
        box->transform()->SetRotation(engine::Quat::Euler(20, 10, 35));
        box->SetMass(2.0f);
        box->SetVelocity({1, 2, 0});
        box->SetAngularVelocity({0, 3, 1});
        Steps(25);
        Throw result{box->transform()->Position(), box->transform()->Rotation(), 0};
        Steps(150);
        result.restingHeight = box->transform()->Position().y;
        engine::DestroyImmediate(box->gameObject());
        return result;
    };
    Ground();
    const Throw fresh = toss();
    ASSERT_GT(fresh.position.y, 2.0f) << "still in the air";

    engine::Rigidbody* ball = Ball({6, 1, 0}, 0.3f);
    ball->SetMass(7.0f);
    ball->SetDrag(3.0f);
    ball->SetVelocity({4, 0, 0});
    Steps(30);
    // Pushed and switched off before the push was stepped: the push must not carry over.
    ball->AddForce({0, 500, 0});
    ball->AddTorque({50, 0, 0});
    ball->gameObject()->SetActive(false);
    const Throw reused = toss();
    EXPECT_EQ(reused.position, fresh.position);
    EXPECT_EQ(reused.rotation, fresh.rotation);
    EXPECT_NEAR(reused.restingHeight, 0.5f, 0.05f);
    EXPECT_NEAR(fresh.restingHeight, 0.5f, 0.05f);
}
