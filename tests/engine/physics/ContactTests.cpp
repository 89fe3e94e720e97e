/*
 * Runs small scenes through the physics world and checks which contact and trigger callbacks
 * arrive, how often, in what order and with what data. Each test builds bodies, hangs a Recorder
 * or CallbackTrace on the objects it watches, advances the world with Steps and then reads what
 * was logged. Callbacks are counted on both sides of a pair where the two must agree. Recorders
 * have to be attached before the steps that make the contact, since they see only what happens
 * after that.
 */
#include "PhysicsTestKit.h"

#include "engine/core/Layers.h"

#include <cmath>

using namespace engine;

TEST_F(PhysicsTest, DroppedBox_EntersOnceWithLandingVelocity_ExitsWhenLifted) {
    GameObject* ground = Ground();
    auto* groundLog = ground->AddComponent<Recorder>();
    Rigidbody* box = Box({0, 2.0f, 0});
    auto* boxLog = box->gameObject()->AddComponent<Recorder>();

    Steps(100);
    EXPECT_EQ(boxLog->enters, 1);
    EXPECT_EQ(groundLog->enters, 1);
    EXPECT_EQ(boxLog->exits, 0);
    // The box rests on the ground for the remaining steps, so stays pile up while enters must
    // remain at one; a contact lost and found again would show as a second enter.
    EXPECT_GT(boxLog->stays, 10);
    EXPECT_NEAR(box->transform()->Position().y, 0.5f, 0.05f);

    // Fell 1.5 units: sqrt(2 g h) = 5.42 units/s; positive y for the faller, negative for the ground.
    float expected = std::sqrt(2.0f * 9.81f * 1.5f);
    // The half unit of tolerance leaves room for a fall taken in whole steps, which does not reach
    // exactly the speed of the continuous formula.
    EXPECT_NEAR(boxLog->enterRelativeVelocity.y, expected, 0.5f);
    EXPECT_NEAR(groundLog->enterRelativeVelocity.y, -expected, 0.5f);
    EXPECT_NEAR(boxLog->enterNormal.y, 1.0f, 1e-3f);
    EXPECT_NEAR(groundLog->enterNormal.y, -1.0f, 1e-3f);
    // The landing step stops about m v of momentum.
    EXPECT_GT(boxLog->enterImpulse.y, 0.5f * expected);
    EXPECT_EQ(boxLog->lastOther, ground->GetComponent<Collider>());

    // Kinematic first, so that gravity does not pull the box back down once it is moved to y = 5.
    // The pair then parts for good, and enters stays at one.
    box->SetIsKinematic(true);
    box->transform()->SetPosition({0, 5, 0});
    Steps(3);
    EXPECT_EQ(boxLog->exits, 1);
    EXPECT_EQ(groundLog->exits, 1);
    EXPECT_EQ(boxLog->enters, 1);
}

TEST_F(PhysicsTest, DestroyingOrDisablingCollider_EndsItsContactsWithExit) {
    GameObject* ground = Ground();
    auto* groundLog = ground->AddComponent<Recorder>();
    Rigidbody* a = Box({0, 0.5f, 0});
    Rigidbody* b = Box({3, 0.5f, 0});
    Steps(10);
    ASSERT_EQ(groundLog->enters, 2);

    // The exit is expected straight from disabling, with no step in between. For the destroyed box
    // below it is checked only after a step.
    a->GetComponent<Collider>()->SetEnabled(false);
    EXPECT_EQ(groundLog->exits, 1);
    Destroy(b->gameObject());
    Steps(1);
    EXPECT_EQ(groundLog->exits, 2);
    // Further steps must neither repeat the two exits nor bring a new enter from a collider that
    // is gone.
    Steps(5);
    EXPECT_EQ(groundLog->exits, 2);
    EXPECT_EQ(groundLog->enters, 2);
}

TEST_F(PhysicsTest, Trigger_ReportsEnterAndExitOnce_ToBothSides) {
    auto* zone = GameObject::Create("Zone");
    auto* zoneCollider = zone->AddComponent<BoxCollider>();
    zoneCollider->SetSize({2, 2, 2});
    zoneCollider->SetIsTrigger(true);
    auto* zoneLog = zone->AddComponent<Recorder>();
    Rigidbody* ball = Ball({-3, 0, 0}, 0.25f);
    // Without gravity the ball keeps to the x axis. The zone spans x from -1 to 1, so the first
    // run of steps must leave the ball inside it and the second must carry it out at the far side.
    ball->SetUseGravity(false);
    ball->SetVelocity({5, 0, 0});
    auto* ballLog = ball->gameObject()->AddComponent<Recorder>();

    Steps(25);
    EXPECT_EQ(zoneLog->triggerEnters, 1);
    EXPECT_EQ(ballLog->triggerEnters, 1);
    EXPECT_EQ(zoneLog->lastOther, ball->GetComponent<Collider>());
    EXPECT_EQ(ballLog->lastOther, zoneCollider);
    EXPECT_EQ(zoneLog->triggerExits, 0);
    // It passes straight through: a trigger never pushes.
    EXPECT_NEAR(ball->Velocity().x, 5.0f, 1e-3f);

    Steps(40);
    EXPECT_EQ(zoneLog->triggerExits, 1);
    EXPECT_EQ(ballLog->triggerExits, 1);
    EXPECT_EQ(zoneLog->enters + ballLog->enters, 0);
}

TEST_F(PhysicsTest, ChildColliders_BelongToNearestBodyAbove_AndReportToBodyObject) {
    Ground();
    auto* figure = GameObject::Create("Figure");
    figure->transform()->SetPosition({0, 3, 0});
    auto* chunk = GameObject::Create("Chunk", figure->transform());
    chunk->transform()->SetLocalPosition({0.5f, 0, 0});
    auto* chunkCollider = chunk->AddComponent<BoxCollider>();
    // The collider exists before any body does. Adding a Rigidbody to the parent afterwards must
    // adopt it, and disabling that body must release it at once.
    EXPECT_EQ(chunkCollider->AttachedRigidbody(), nullptr);

    auto* body = figure->AddComponent<Rigidbody>();
    auto* figureLog = figure->AddComponent<Recorder>();
    auto* chunkLog = chunk->AddComponent<Recorder>();
    EXPECT_EQ(chunkCollider->AttachedRigidbody(), body);

    Steps(100);
    // The chunk has no body of its own, so it can come down from y = 3 only by being carried by
    // the figure's body.
    EXPECT_NEAR(chunk->transform()->Position().y, 0.5f, 0.05f);
    // The figure has no collider, so this enter can only come from the chunk's contact, passed up
    // to the object that holds the body.
    EXPECT_EQ(figureLog->enters, 1);
    EXPECT_EQ(chunkLog->enters, 1);

    body->SetEnabled(false);
    EXPECT_EQ(chunkCollider->AttachedRigidbody(), nullptr);
}

TEST_F(PhysicsTest, LayerMatrix_FromSettings_DecidesWhatCollides) {
    int wall = Layers::NameToLayer("Wall");
    int ignoring = Layers::NameToLayer("Ignore Wall And Same Layer");
    // A negative index would mean the name was not found; the asserts stop the test before such an
    // index reaches the layer matrix.
    ASSERT_GE(wall, 0);
    ASSERT_GE(ignoring, 0);
    EXPECT_GE(Layers::NameToLayer("Chain"), 0);
    EXPECT_EQ(Layers::NameToLayer("Default"), 0);
    EXPECT_TRUE(Physics::GetIgnoreLayerCollision(ignoring, wall));
    EXPECT_TRUE(Physics::GetIgnoreLayerCollision(ignoring, ignoring));
    EXPECT_FALSE(Physics::GetIgnoreLayerCollision(ignoring, 0));
    EXPECT_FALSE(Physics::GetIgnoreLayerCollision(wall, 0));

    auto* floor = Ground();
    // Layers are set after the colliders were made, so the world has to follow a later change of
    // layer and not just the one at creation.
    floor->SetLayer(wall);
    Rigidbody* lands = Box({-2, 1, 0});
    Rigidbody* fallsThrough = Box({2, 1, 0});
    fallsThrough->gameObject()->SetLayer(ignoring);
    // Directly above the box that falls through, so it would meet both that box and the floor if
    // either pair were allowed to collide.
    Rigidbody* stacked = Box({2, 3, 0});
    stacked->gameObject()->SetLayer(ignoring);
    Steps(40);
    EXPECT_NEAR(lands->transform()->Position().y, 0.5f, 0.05f);
    EXPECT_LT(fallsThrough->transform()->Position().y, -1.0f);
    // Same layer: the upper box does not land on the lower one either.
    EXPECT_LT(stacked->transform()->Position().y, 1.0f);
}

TEST_F(PhysicsTest, FastSmallSphere_DoesNotTunnelThroughThinWall) {
    auto* wall = GameObject::Create("Wall");
    wall->transform()->SetPosition({3, 0, 0});
    wall->AddComponent<BoxCollider>()->SetSize({0.1f, 4, 4});
    Rigidbody* ball = Ball({0, 0, 0}, 0.2f);
    ball->SetUseGravity(false);
    // At 60 units/s the ball covers the wall's 0.1 thickness in 1/600 s, so testing overlaps only
    // at the end of each step could miss the wall entirely.
    ball->SetVelocity({60, 0, 0});
    auto* log = ball->gameObject()->AddComponent<Recorder>();

    Steps(25);
    EXPECT_LT(ball->transform()->Position().x, 3.0f);
    EXPECT_EQ(log->enters, 1);
}

TEST_F(PhysicsTest, FastBodyReportsItsEnterInTheStepTheSolverFirstSlowsIt) {
    engine::Physics::SetGravity({0, 0, 0});
    engine::Rigidbody* fast = Box({-3, 0, 0});
    engine::Rigidbody* heavy = Box({0, 0, 0});
    heavy->SetMass(5);
    auto* probe = heavy->gameObject()->AddComponent<Recorder>();
    fast->SetVelocity({30, 0, 0});
    // Stops at the step that reports the enter, with 20 steps as the limit so that a missing
    // callback fails the assert below instead of looping forever.
    for (int i = 0; i < 20 && probe->enters == 0; ++i) Steps(1);
    ASSERT_EQ(probe->enters, 1);
    // The heavy box is at rest and does the recording, so the value is 30 - 0 = 30 along x. Read
    // after the solver had slowed the fast box, it would be smaller.
    EXPECT_NEAR(probe->enterRelativeVelocity.x, 30, 1.5)
        << "the other's velocity minus one's own, before the solver acted";
}

namespace {

// Names each contact callback in arrival order, runs of the same name kept once.
struct CallbackTrace : Component {
    std::string names;
    void Note(const char* name) {
        // Enter, Stay, Stay, Exit becomes three names separated by single spaces. No callback name
        // ends with another one, so the suffix test matches only a true repeat. An Enter after an
        // Exit is still added, which makes a flickering contact visible.
        if (!names.ends_with(name)) names += names.empty() ? name : std::string(" ") + name;
    }
    void OnCollisionEnter(const Collision&) override { Note("OnCollisionEnter"); }
    void OnCollisionStay(const Collision&) override { Note("OnCollisionStay"); }
    void OnCollisionExit(const Collision&) override { Note("OnCollisionExit"); }
    void OnTriggerEnter(Collider*) override { Note("OnTriggerEnter"); }
    void OnTriggerStay(Collider*) override { Note("OnTriggerStay"); }
    void OnTriggerExit(Collider*) override { Note("OnTriggerExit"); }
};

} // namespace

TEST_F(PhysicsTest, ContactCallbacks_EnterThenStayThenExit_ForTriggersAndSolids) {
    for (bool trigger : {true, false}) {
        SCOPED_TRACE(trigger ? "trigger" : "solid");
        GameObject* ground = Ground();
        ground->GetComponent<BoxCollider>()->SetIsTrigger(trigger);
        auto* groundTrace = ground->AddComponent<CallbackTrace>();
        // A box set on the ground (or sinking into the trigger), then lifted clear of it.
        Rigidbody* box = Box({0, 0.5f, 0});
        auto* boxTrace = box->gameObject()->AddComponent<CallbackTrace>();
        Steps(10);
        box->SetIsKinematic(true);
        box->transform()->SetPosition({0, 5, 0});
        Steps(3);
        const std::string kind = trigger ? "Trigger" : "Collision";
        const std::string expected = "On" + kind + "Enter On" + kind + "Stay On" + kind + "Exit";
        EXPECT_EQ(boxTrace->names, expected);
        EXPECT_EQ(groundTrace->names, expected);
        // Both passes share one scene and use the same places, so this pair has to be gone before
        // the next pass builds its own.
        Destroy(ground);
        Destroy(box->gameObject());
        Steps(1);
    }
}
