/*
 * Checks components that pass engine events on to listeners, along with the gravity, rotation and
 * instantiating helpers, inside a stepped physics scene. The event tests add a listener, let a
 * ball or particles hit something, and compare what the listener recorded. Gravity is global state
 * shared by the tests, so the fixture resets it on both sides of each one.
 */
#include "presentation/CollisionEvent.h"
#include "presentation/GravityModifier.h"
#include "presentation/InstantInstantiator.h"
#include "presentation/ParticleEvent.h"
#include "presentation/RotationAutomator.h"
#include "presentation/TriggerEvent.h"

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/SphereCollider.h"
#include "engine/render/ParticlePhysics.h"
#include "engine/render/ParticleSystem.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

class RelayTest : public ::testing::Test {
protected:
    void SetUp() override {
        Time::Reset();
        Physics::ResetSettings();
        scene = std::make_unique<Scene>();
    }
    // The scene goes first: destroying a gravity modifier changes global gravity, so a reset made
    // before that could be undone by modifiers still alive in the scene.
    void TearDown() override {
        scene.reset();
        Physics::ResetSettings();
    }
    void Run(int frames) {
        for (int i = 0; i < frames; ++i) scene->Step(1 / 60.f);
    }
    // A ball dropped onto a static floor box.
    GameObject* DropBall(float height) {
        GameObject* ball = GameObject::Create("ball");
        ball->transform()->SetPosition(Vector3(0.0f, height, 0.0f));
        ball->AddComponent<SphereCollider>();
        ball->AddComponent<Rigidbody>();
        return ball;
    }

    std::unique_ptr<Scene> scene;
};

TEST_F(RelayTest, TriggerEvent_ReportsTheColliderEnteringAndLeaving) {
    GameObject* zone = GameObject::Create("zone");
    auto* box = zone->AddComponent<BoxCollider>();
    box->isTrigger = true;
    auto* relay = zone->AddComponent<TriggerEvent>();
    std::vector<std::string> seen;
    relay->EnterEvent().AddListener([&](Collider* c) { seen.push_back("enter " + c->gameObject()->Name()); });
    relay->ExitEvent().AddListener([&](Collider* c) { seen.push_back("exit " + c->gameObject()->Name()); });

    DropBall(2.0f);
    // A trigger does not hold the ball up, so within 2 s it falls right through the zone and
    // yields one enter and one exit.
    Run(120);

    EXPECT_EQ(seen, (std::vector<std::string>{"enter ball", "exit ball"}));
}

TEST_F(RelayTest, CollisionEvent_ReportsTheCollisionRecordWhenContactBegins) {
    GameObject* floor = GameObject::Create("floor");
    floor->AddComponent<BoxCollider>()->size = Vector3(10.0f, 1.0f, 10.0f);
    auto* relay = floor->AddComponent<CollisionEvent>();
    int enters = 0;
    std::string other;
    relay->EnterEvent().AddListener([&](const Collision& c) {
        ++enters;
        other = c.gameObject ? c.gameObject->Name() : "";
    });

    DropBall(2.0f);
    // 1.5 s leaves time for the ball to land and rest. The count of 1 shows that lasting contact
    // does not raise further enter events.
    Run(90);

    EXPECT_EQ(enters, 1);
    EXPECT_EQ(other, "ball");
}

TEST_F(RelayTest, ParticleEvent_OneInvocationPerRecordInOrder) {
    InstallParticlePhysics();
    GameObject* floor = GameObject::Create("floor");
    // A layer chosen by the test, so the value checked in the records must really come from the
    // floor.
    floor->SetLayer(4);
    floor->AddComponent<BoxCollider>()->size = Vector3(10.0f, 1.0f, 10.0f);

    GameObject* emitter = GameObject::Create("sparks");
    emitter->transform()->SetPosition(Vector3(0.0f, 3.0f, 0.0f));
    auto* ps = emitter->AddComponent<ParticleSystem>();
    // Neither playing on awake nor emitting leaves the system empty, so the three particles set by
    // hand below are the only ones that can hit. World space lets their positions be given
    // directly in scene coordinates.
    ps->main.playOnAwake = false;
    ps->main.simulationSpace = ParticleSystemSimulationSpace::World;
    ps->emission.enabled = false;
    ps->collision.enabled = true;
    auto* relay = emitter->AddComponent<ParticleEvent>();
    std::vector<ParticleEvent::Data> hits;
    relay->HitEvent().AddListener([&](const ParticleEvent::Data& d) { hits.push_back(d); });
    // Gives the components and the floor collider a frame to start before particles are set.
    Run(1);

    std::vector<Particle> particles(3);
    for (int i = 0; i < 3; ++i) {
        // Spreads the particles over x = -1, 0 and 1 at one height and speed, so they land in the
        // same frame and x tells them apart in the records.
        particles[i].position = Vector3(-1.0f + i, 3.0f, 0.0f);
        particles[i].velocity = Vector3(0.0f, -30.0f, 0.0f);
        particles[i].startSize = 0.1f;
        particles[i].remainingLifetime = particles[i].startLifetime = 5.0f;
    }
    ps->SetParticles(particles);
    ps->Play();
    // Stops at the first frame with hits, before a bounce could add more. The fall of about 2.5
    // units at 30 per second takes some 5 frames, so 30 is only an upper limit.
    for (int i = 0; i < 30 && hits.empty(); ++i) Run(1);

    ASSERT_EQ(hits.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(hits[i].Name, "floor");
        EXPECT_EQ(hits[i].Layer, 4);
        EXPECT_NEAR(hits[i].Normal.y, 1.0f, 1e-3f);
        // The velocity still points down, so the record holds the motion into the floor and not
        // the one after the bounce.
        EXPECT_LT(hits[i].Velocity.y, 0.0f);
    }
    // Record order is particle order here.
    EXPECT_LT(hits[0].Position.x, hits[1].Position.x);
    EXPECT_LT(hits[1].Position.x, hits[2].Position.x);
}

// Factors multiply: 0.5 * 0.5 = 0.25, and removing either one leaves 0.5. Creation order is the
// harder case, since a modifier that put back the gravity it had found would restore the full
// value while the second is still active. Factors that are powers of two keep the float results
// exact, which permits exact comparison.
TEST_F(RelayTest, GravityModifiers_StackAndRestoreInAnyOrder) {
    const Vector3 g0 = Physics::Gravity();
    struct Row {
        const char* name;
        bool firstGoesFirst;
    };
    for (Row row : {Row{"reverse order", false}, Row{"creation order", true}}) {
        SCOPED_TRACE(row.name);
        GameObject* a = GameObject::Create("a");
        a->AddComponent<GravityModifier>()->gravityModifier = 0.5f;
        // A modifier takes effect in a frame, not when it is added, so each change is followed by
        // a step.
        Run(1);
        GameObject* b = GameObject::Create("b");
        b->AddComponent<GravityModifier>()->gravityModifier = 0.5f;
        Run(1);
        EXPECT_EQ(Physics::Gravity(), g0 * 0.25f);

        Destroy(row.firstGoesFirst ? a : b);
        Run(1);
        EXPECT_EQ(Physics::Gravity(), g0 * 0.5f);
        Destroy(row.firstGoesFirst ? b : a);
        Run(1);
        EXPECT_EQ(Physics::Gravity(), g0);
    }
}

TEST_F(RelayTest, GravityModifier_DestroyedBeforeItsFirstFrameChangesNothing) {
    const Vector3 g0 = Physics::Gravity();
    GameObject* live = GameObject::Create("live");
    live->AddComponent<GravityModifier>()->gravityModifier = 2.0f;
    Run(1);
    GameObject* early = GameObject::Create("early");
    early->AddComponent<GravityModifier>()->gravityModifier = 0.1f;
    // Removed before any frame has run for it, so its factor was never applied. Undoing it anyway
    // would divide by 0.1 and turn 2 times gravity into 20 times.
    DestroyImmediate(early);
    EXPECT_EQ(Physics::Gravity(), g0 * 2.0f);
    Destroy(live);
    Run(1);
    EXPECT_EQ(Physics::Gravity(), g0);
}

// 50 steps of 0.02 s make 1 s, at 90 degrees per second. The starting tilt of 30 degrees is absent
// from the expected rotation, because the rotator's own angles replace it; a tilt that remained
// would bring the dot product down to about cos 15 = 0.966.
TEST_F(RelayTest, RotationAutomator_TurnsNinetyDegreesInOneSecond) {
    for (bool physicsStep : {false, true}) {
        SCOPED_TRACE(physicsStep ? "physics step" : "frame");
        GameObject* fan = GameObject::Create("fan");
        fan->transform()->SetRotation(Quat::Euler(30.0f, 0.0f, 0.0f));
        auto* rotator = fan->AddComponent<RotationAutomator>();
        rotator->rotationSpeed = Vector3(0.0f, 90.0f, 0.0f);
        rotator->isUsePhysicsStep = physicsStep;
        for (int i = 0; i < 50; ++i) scene->Step(0.02f);
        const Quaternion expected = Quat::Euler(0.0f, 90.0f, 0.0f);
        // A quaternion and its negative describe the same rotation, so the sign of the dot product
        // is dropped.
        EXPECT_NEAR(std::abs(glm::dot(fan->transform()->Rotation(), expected)), 1.0f, 1e-4f);
    }
}

TEST_F(RelayTest, InstantInstantiator_PlacesOneResetCopyUnderEachContainer) {
    GameObject* original = GameObject::Create("lamp");
    // Position and scale differ from the defaults, so a copy that merely kept the original's local
    // values would fail below.
    original->transform()->SetLocalPosition(Vector3(4.0f, 5.0f, 6.0f));
    original->transform()->SetLocalScale(Vector3(2.0f));
    auto* tool = GameObject::Create("tool")->AddComponent<InstantInstantiator>();
    tool->template_.Reset(original);
    for (int i = 0; i < 2; ++i) {
        GameObject* container = GameObject::Create("slot" + std::to_string(i));
        container->transform()->SetPosition(Vector3(10.0f * i, 0.0f, 0.0f));
        tool->containers.emplace_back(container);
    }

    // Works at once, without a scene step.
    tool->InstantiateAll();

    for (const auto& container : tool->containers) {
        // Fatal, because the next line takes child 0.
        ASSERT_EQ(container->transform()->ChildCount(), 1u);
        Transform* copy = container->transform()->GetChild(0);
        EXPECT_EQ(copy->LocalPosition(), Vec3::Zero);
        EXPECT_EQ(copy->LocalScale(), Vec3::One);
        EXPECT_EQ(copy->Position(), container->transform()->Position());
    }
}

} // namespace
