/*
 * Runs particle systems by stepping the scene or calling Simulate, then counts and inspects the
 * particles. Most tests start from a quiet system that emits nothing by itself, so the numbers
 * expected follow from the bursts, rates or particles the test adds. Collisions go through a small
 * ground plane installed as the static physics world, which the fixture clears before and after
 * each test. Replaced allocation operators feed a global counter, and two tests read it around a
 * stretch of work that must not allocate. The drawing tests read vertices from a
 * DynamicDrawContext.
 */
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/render/Camera.h"
#include "engine/render/DynamicDraw.h"
#include "engine/render/ParticleSystem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

using namespace engine;

namespace {
// Shared by the whole binary and atomic, since operator new may be called from any thread.
std::atomic<long> g_allocations{0};
} // namespace

// Counts every allocation of the test binary, so a test can prove a path allocates nothing.
// The sanitizers bring their own allocator, which must stay the only one.
#if defined(__SANITIZE_ADDRESS__)
#define COUNTS_ALLOCATIONS 0
#else
// Read by an ordinary if inside the tests, so their code is compiled either way and skipped at run
// time when nothing is counted.
#define COUNTS_ALLOCATIONS 1
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
// A request for 0 bytes asks malloc for 1, because malloc(0) may return null and would then look
// like a failure.
void* operator new(std::size_t size) {
    ++g_allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// Memory now comes from malloc, so it has to go back through free; the sized form below does the
// same and has no use for the size.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
#endif

namespace {

constexpr float FRAME = 1.0f / 60.0f;

// The physics world is a static pointer, so it is cleared on both sides of a test to keep tests
// independent of each other.
class ParticleSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        Time::Reset();
        ParticleSystem::SetPhysicsWorld(nullptr);
    }
    // The tests install worlds that live on their own stack. Those are gone by now, so the pointer
    // must be dropped before anything can use it again.
    void TearDown() override { ParticleSystem::SetPhysicsWorld(nullptr); }

    // A system that emits only what the test asks for, with long-lived still particles.
    ParticleSystem* MakeQuietSystem(const char* name = "effect", Transform* parent = nullptr) {
        GameObject* go = GameObject::Create(name, parent);
        auto* ps = go->AddComponent<ParticleSystem>();
        ps->main.playOnAwake = false;
        // Ten seconds outlasts nearly all the tests, so particle counts add up unless a test
        // shortens the lifetime.
        ps->main.startLifetime = 10.0f;
        ps->main.startSpeed = 0.0f;
        ps->emission.rateOverTime = 0.0f;
        // It started playing when it was added, before it was told not to.
        ps->Stop(false, ParticleSystemStopBehavior::StopEmittingAndClear);
        return ps;
    }

    Scene scene;
};

// An overwritten count of -1 leaves the burst as it was added.
struct BurstCase {
    int burstCount;
    int overwrittenCount;
    int maxParticles;
    int expected;
};

class ParticleBurstTest : public ParticleSystemTest, public ::testing::WithParamInterface<BurstCase> {};

TEST_P(ParticleBurstTest, Play_FirstBurst_EmitsItsCountUpToMaxParticles) {
    const BurstCase c = GetParam();
    ParticleSystem* ps = MakeQuietSystem();
    ps->main.maxParticles = c.maxParticles;
    ps->emission.bursts.push_back(ParticleBurst{0.0f, float(c.burstCount)});
    if (c.overwrittenCount >= 0) {
        // The burst is changed on a copy, which has to be written back with SetBurst to take
        // effect.
        ParticleBurst b = ps->emission.GetBurst(0);
        b.count = float(c.overwrittenCount);
        ps->emission.SetBurst(0, b);
    }
    ps->Play();
    // The second step shows that a burst at time 0 fires once and not again in the next frame.
    scene.Step(FRAME);
    scene.Step(FRAME);
    EXPECT_EQ(ps->particleCount(), c.expected);
}

// The smaller of the burst count in force and maxParticles wins: 30 with room for 12 gives 12, and
// 5 raised to 40 with room for 25 gives 25.
INSTANTIATE_TEST_SUITE_P(Cases, ParticleBurstTest,
                         ::testing::Values(BurstCase{30, -1, 1000, 30}, BurstCase{30, -1, 12, 12},
                                           BurstCase{30, 10, 1000, 10}, BurstCase{30, 10, 10, 10},
                                           BurstCase{5, 40, 25, 25}));

TEST_F(ParticleSystemTest, Burst_LaterTimeAndCycles_FireOncePerCycleInsideTheLoop) {
    ParticleSystem* ps = MakeQuietSystem();
    ps->main.duration = 1.0f;
    ps->main.loop = true;
    // Four particles at 0.5 s, in two cycles 0.1 s apart, so bursts fall at 0.5 and 0.6 s of each
    // loop.
    ps->emission.bursts.push_back(ParticleBurst{0.5f, 4.0f, 2, 0.1f});
    ps->Play();
    // The checks are at 0.45, 0.55 and 0.65 s, midway between the firing times, so rounding in the
    // clock cannot shift a burst across them.
    ps->Simulate(0.45f);
    EXPECT_EQ(ps->particleCount(), 0);
    ps->Simulate(0.1f);
    EXPECT_EQ(ps->particleCount(), 4);
    ps->Simulate(0.1f);
    EXPECT_EQ(ps->particleCount(), 8);
    // The next loop fires both cycles again.
    ps->Simulate(1.0f);
    EXPECT_EQ(ps->particleCount(), 16);
}

TEST_F(ParticleSystemTest, PlayThenMove_WorldSpaceBurst_StartsWhereTheEffectWasPut) {
    ParticleSystem* ps = MakeQuietSystem();
    ps->main.simulationSpace = ParticleSystemSimulationSpace::World;
    ps->shape.shapeType = ParticleSystemShapeType::Sphere;
    ps->shape.radius = 0.1f;
    ps->emission.bursts.push_back(ParticleBurst{0.0f, 8.0f});
    ps->Play();
    // The move comes after Play, so the burst has to wait for the step and use the position found
    // then. Particles left at the old place would be about 5 units off.
    ps->transform()->SetPosition({5, 1, 0});
    scene.Step(FRAME);
    std::vector<Particle> particles;
    ASSERT_EQ(ps->GetParticles(particles), 8);
    for (const Particle& p : particles) EXPECT_LT(Vec3::Distance(p.position, Vector3(5, 1, 0)), 0.11f);
}

TEST_F(ParticleSystemTest, RateOverTime_OneSecond_EmitsRateParticlesAndStopsAfterDuration) {
    ParticleSystem* ps = MakeQuietSystem();
    ps->emission.rateOverTime = 20.0f;
    ps->main.duration = 1.0f;
    ps->main.loop = false;
    ps->Play();
    for (int i = 0; i < 60; ++i) scene.Step(FRAME);
    // Sixty frames of 1/60 s at 20 per second make 20; one more or less is allowed for rounding at
    // the end of the duration.
    EXPECT_NEAR(ps->particleCount(), 20, 1);
    const int count = ps->particleCount();
    for (int i = 0; i < 30; ++i) scene.Step(FRAME);
    // The particles live 10 s, so an equal count means that none were added, not that births and
    // deaths balanced.
    EXPECT_EQ(ps->particleCount(), count);
    EXPECT_FALSE(ps->isEmitting());
}

TEST_F(ParticleSystemTest, LiveParticles_StartColourWrittenBack_IsReadAndDrawn) {
    ParticleSystem* ps = MakeQuietSystem();
    ps->Emit(10);
    scene.Step(FRAME);
    std::vector<Particle> particles;
    ASSERT_EQ(ps->GetParticles(particles), 10);
    // The two colours differ in every channel, alpha included, so a swapped or lost channel shows.
    const Color32 colours[2] = {Color32(200, 10, 20, 255), Color32(5, 150, 250, 128)};
    for (size_t i = 0; i < particles.size(); ++i) {
        particles[i].startColor = colours[i % 2];
        // A different lifetime for each particle, 3 to 12, proves that the order is kept and not
        // just the set of values.
        particles[i].remainingLifetime = 3.0f + float(i);
    }
    ps->SetParticles(particles);

    // The buffer is larger than needed: the return value gives the number of particles, not the
    // buffer's size.
    std::vector<Particle> back(16);
    ASSERT_EQ(ps->GetParticles(back.data(), int(back.size())), 10);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(back[i].startColor, colours[i % 2]) << i;
        EXPECT_FLOAT_EQ(back[i].remainingLifetime, 3.0f + float(i)) << i;
    }

    GameObject* camGo = GameObject::Create("camera");
    auto* camera = camGo->AddComponent<Camera>();
    camera->SetPixelSize(100, 100);
    camGo->transform()->SetPosition({0, 0, -10});
    DynamicDrawContext context(camera);
    ps->DrawWorld(context);
    // Ten particles with four corners each. Particle i starts at vertex i * 4, so this also checks
    // that drawing keeps their order.
    ASSERT_EQ(context.Vertices().size(), 40u);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(context.Vertices()[i * 4].color, colours[i % 2]) << i;
}

// A system without a seed draws the next one of its scene: the second system of a scene differs
// from the first, and a scene made later, after others ran, repeats what the first scene drew.
TEST_F(ParticleSystemTest, SeedlessSystems_CountSeedsPerScene_ALaterSceneRepeatsTheFirst) {
    // MakeQuietSystem takes no scene, so the wanted one is made active first for the new system to
    // be created in it.
    auto drawn = [this](Scene& in) {
        Scene::SetActive(&in);
        ParticleSystem* ps = MakeQuietSystem();
        ps->Emit(3);
        std::vector<Particle> particles;
        ps->GetParticles(particles);
        std::vector<uint32_t> seeds;
        for (const Particle& p : particles) seeds.push_back(p.randomSeed);
        return seeds;
    };
    const std::vector<uint32_t> first = drawn(scene);
    const std::vector<uint32_t> second = drawn(scene);
    ASSERT_EQ(first.size(), 3u);
    EXPECT_NE(first, second);
    {
        Scene later("Later");
        EXPECT_EQ(drawn(later), first);
    }
    // The later scene was active when it was destroyed at the end of its block, so the fixture's
    // own has to be made active again.
    Scene::SetActive(&scene);
}

TEST_F(ParticleSystemTest, SetParticles_MoreThanMaxParticles_KeepsMax) {
    ParticleSystem* ps = MakeQuietSystem();
    ps->main.maxParticles = 4;
    std::vector<Particle> many(9);
    // Nine particles are offered and the surplus is dropped, so the limit holds for particles
    // written in as well as for emitted ones.
    ps->SetParticles(many);
    EXPECT_EQ(ps->particleCount(), 4);
}

// Ground plane y = 0 seen through the particle physics interface.
class GroundWorld final : public ParticlePhysicsWorld {
public:
    // Must be set before the first hit, because SphereCast reads its game object.
    Component* collider = nullptr;
    int casts = 0;
    Vector3 Gravity() const override { return {0, -9.81f, 0}; }
    bool SphereCast(const Vector3& origin, float radius, const Vector3& direction, float maxDistance,
                    uint32_t, ParticleCollisionHit& hit) const override {
        // The interface makes this method const. Writing through the cast is allowed because the
        // tests create the world as a non-const object.
        ++const_cast<GroundWorld*>(this)->casts;
        // A sphere moving level or upwards, or one whose centre is already closer to the plane
        // than its radius, gives no hit. This also keeps the division below away from zero.
        if (direction.y >= 0.0f || origin.y < radius) return false;
        // The height to fall divided by the downward share of the direction: from 0.5 with radius
        // 0.1 it is 0.4 straight down, and 0.8 when direction.y is -0.5.
        const float distance = (origin.y - radius) / -direction.y;
        if (distance > maxDistance) return false;
        const Vector3 centre = origin + direction * distance;
        hit.point = {centre.x, 0.0f, centre.z};
        hit.normal = {0, 1, 0};
        hit.distance = distance;
        hit.collider = collider;
        hit.gameObject = collider->gameObject();
        return true;
    }
};

// Notes who was hit and, when given a system, fetches the records inside the callback, while they
// still belong to the current frame.
class CollisionListener : public Component {
public:
    void OnParticleCollision(GameObject* other) override {
        hits.push_back(other);
        if (system) system->GetCollisionEvents(other, events);
    }
    std::vector<GameObject*> hits;
    std::vector<ParticleCollisionEvent> events;
    ParticleSystem* system = nullptr;
};

TEST_F(ParticleSystemTest, Collision_ParticleHitsGround_RecordCarriesPointNormalVelocityAndOther) {
    GameObject* ground = GameObject::Create("ground");
    // One component plays two parts: it is the collider the world reports, and it hears the
    // callback on the struck object.
    auto* groundCollider = ground->AddComponent<CollisionListener>();
    GroundWorld world;
    world.collider = groundCollider;
    ParticleSystem::SetPhysicsWorld(&world);

    ParticleSystem* ps = MakeQuietSystem();
    // In world space the particle's position can be compared with the ground and the hit point
    // directly.
    ps->main.simulationSpace = ParticleSystemSimulationSpace::World;
    ps->collision.enabled = true;
    ps->collision.bounce = 0.5f;
    ps->collision.lifetimeLoss = 0.25f;
    auto* listener = ps->gameObject()->AddComponent<CollisionListener>();
    listener->system = ps;

    Particle p;
    p.position = {2.0f, 0.5f, 3.0f};
    // At 30 units per second the particle covers 0.5 in a frame, its whole height above the
    // ground, so the hit falls in the first step.
    p.velocity = {0.0f, -30.0f, 0.0f};
    p.startSize = 0.2f;
    p.startLifetime = 4.0f;
    p.remainingLifetime = 4.0f;
    ps->SetParticles(&p, 1);
    scene.Step(FRAME);

    ASSERT_EQ(listener->hits.size(), 1u);
    EXPECT_EQ(listener->hits[0], ground);
    ASSERT_EQ(listener->events.size(), 1u);
    const ParticleCollisionEvent& e = listener->events[0];
    EXPECT_NEAR(e.intersection.x, 2.0f, 1e-4f);
    EXPECT_NEAR(e.intersection.y, 0.0f, 1e-4f);
    EXPECT_NEAR(e.intersection.z, 3.0f, 1e-4f);
    EXPECT_EQ(e.normal, Vector3(0, 1, 0));
    // The record holds the velocity from before the bounce, so it still points down at nearly full
    // speed.
    EXPECT_LT(e.velocity.y, -29.0f);
    EXPECT_EQ(e.colliderComponent, groundCollider);
    EXPECT_EQ(e.otherObject, ground);
    // The struck object hears of the system too.
    ASSERT_EQ(groundCollider->hits.size(), 1u);
    EXPECT_EQ(groundCollider->hits[0], ps->gameObject());

    Particle after;
    ASSERT_EQ(ps->GetParticles(&after, 1), 1);
    // The bounce turns the incoming speed round and keeps half of it, about 15 upwards.
    EXPECT_NEAR(after.velocity.y, -e.velocity.y * 0.5f, 1e-3f);
    EXPECT_GT(after.position.y, 0.0f);
    // One frame has passed, and the hit costs a quarter of the starting lifetime, 0.25 * 4 = 1
    // second.
    EXPECT_NEAR(after.remainingLifetime, 4.0f - FRAME - 1.0f, 1e-4f);

    // Records belong to the frame they happened in.
    scene.Step(FRAME);
    std::vector<ParticleCollisionEvent> none;
    EXPECT_EQ(ps->GetCollisionEvents(ground, none), 0);
}

TEST_F(ParticleSystemTest, Collision_LifetimeLossUsesUpLifetime_ParticleDies) {
    GameObject* ground = GameObject::Create("ground");
    GroundWorld world;
    world.collider = ground->AddComponent<CollisionListener>();
    ParticleSystem::SetPhysicsWorld(&world);
    ParticleSystem* ps = MakeQuietSystem();
    ps->main.simulationSpace = ParticleSystemSimulationSpace::World;
    ps->collision.enabled = true;
    // A loss of 1 takes the whole starting lifetime, so the first hit leaves nothing and the
    // particle is removed in that same step.
    ps->collision.lifetimeLoss = 1.0f;
    Particle p;
    p.position = {0, 0.3f, 0};
    p.velocity = {0, -30, 0};
    p.startSize = 0.1f;
    ps->SetParticles(&p, 1);
    scene.Step(FRAME);
    EXPECT_EQ(ps->particleCount(), 0);
}

TEST_F(ParticleSystemTest, IsAlive_WithChildren_FollowsTheLongestLivedChild) {
    ParticleSystem* root = MakeQuietSystem("root");
    root->main.duration = 0.1f;
    root->main.loop = false;
    ParticleSystem* child = MakeQuietSystem("child", root->transform());
    child->main.duration = 0.1f;
    child->main.loop = false;
    // The child stops emitting after 0.1 s like its parent, but its particles live until about 0.5
    // s, and they are what keeps the effect alive.
    child->main.startLifetime = 0.5f;
    child->emission.bursts.push_back(ParticleBurst{0.0f, 3.0f});

    // Play is called on the root alone and has to start the child as well.
    root->Play();
    EXPECT_TRUE(child->isPlaying());
    scene.Step(FRAME);
    EXPECT_EQ(child->particleCount(), 3);
    // After 13 frames, about 0.22 s, the root is finished by itself, but asking with children
    // still says alive. After 43 frames, about 0.72 s, the child's particles are dead too.
    for (int i = 0; i < 12; ++i) scene.Step(FRAME);
    EXPECT_FALSE(root->IsAlive(false));
    EXPECT_TRUE(root->IsAlive(true));
    for (int i = 0; i < 30; ++i) scene.Step(FRAME);
    EXPECT_FALSE(child->IsAlive());
    EXPECT_FALSE(root->IsAlive(true));
    EXPECT_TRUE(root->isStopped());
}

TEST_F(ParticleSystemTest, StopAndClear_WithChildren_EndsEveryone) {
    ParticleSystem* root = MakeQuietSystem("root");
    ParticleSystem* child = MakeQuietSystem("child", root->transform());
    root->Play();
    // Gives the child live particles, so that clearing has something to remove below the root.
    child->Emit(5);
    root->Stop(true, ParticleSystemStopBehavior::StopEmittingAndClear);
    EXPECT_FALSE(root->IsAlive(true));
    EXPECT_EQ(child->particleCount(), 0);
}

TEST_F(ParticleSystemTest, Emit_OnceWarmed_AllocatesNothing) {
    if (!COUNTS_ALLOCATIONS) GTEST_SKIP() << "allocations are not counted under the sanitizers";
    ParticleSystem* ps = MakeQuietSystem();
    ps->main.maxParticles = 200;
    ps->main.startLifetime = 0.05f;
    ps->emission.bursts.push_back(ParticleBurst{0.0f, 50.0f});
    ps->Play(false);
    // The warm-up fills the system to maxParticles, so its storage reaches full size. The second
    // simulated after it outlasts the 0.05 s lifetime and empties the system again.
    ps->Emit(200);
    ps->Simulate(1.0f);
    ps->Stop(false);
    // Read after the warm-up. From here to the comparison just the particle calls run, so any
    // allocation counted comes from them.
    const long before = g_allocations.load();
    // Particles outlive the 0.02 s of a round, so rounds overlap and the system also meets its
    // limit: 150 emitted and a burst of 50 fill all 200 places.
    for (int i = 0; i < 20; ++i) {
        ps->Emit(150);
        ps->Play(false);
        ps->Simulate(0.02f, false);
        ps->Stop(false);
    }
    EXPECT_EQ(g_allocations.load() - before, 0);
}

// An effect that starts inactive wakes on its first play; reserved by its owner, that play and
// its children's bursts allocate nothing.
TEST_F(ParticleSystemTest, Reserve_InactiveEffectWithChild_FirstActivationAndBurstAllocateNothing) {
    if (!COUNTS_ALLOCATIONS) GTEST_SKIP() << "allocations are not counted under the sanitizers";
    // An effect and a child spark system, never awoken.
    const auto makeEffect = [](const char* name) {
        GameObject* go = GameObject::Create(name);
        // Switched off before the components are added, so neither system wakes up while it is
        // being set up.
        go->SetActive(false);
        auto* root = go->AddComponent<ParticleSystem>();
        auto* child = GameObject::Create("sparks", go->transform())->AddComponent<ParticleSystem>();
        for (ParticleSystem* ps : {root, child}) {
            ps->main.maxParticles = 40;
            ps->main.startLifetime = 1.0f;
            ps->emission.rateOverTime = 0.0f;
            // The first burst fills all 40 places. The second, at 0.1 s, lies beyond the 0.02 s
            // step of the test but is part of what has to be reserved.
            ps->emission.bursts = {ParticleBurst{0.0f, 40.0f}, ParticleBurst{0.1f, 10.0f}};
        }
        return std::pair{root, child};
    };
    // Another effect played and put away first: the scene's lists are warm in a running level.
    GameObject* warm = makeEffect("warm").first->gameObject();
    warm->SetActive(true);
    scene.Step(0.02f);
    warm->SetActive(false);
    scene.Step(0.02f);
    const auto [root, child] = makeEffect("crush");
    // Called on the root alone, so it has to prepare the child system too, or the child's first
    // burst would allocate.
    root->Reserve();
    const long before = g_allocations.load();
    // The systems keep the default playOnAwake, so switching the object on is what starts them.
    // That first wake-up is inside the measured stretch.
    root->gameObject()->SetActive(true);
    scene.Step(0.02f);
    EXPECT_EQ(g_allocations.load() - before, 0);
    EXPECT_EQ(root->particleCount(), 40);
    EXPECT_EQ(child->particleCount(), 40);
}

TEST_F(ParticleSystemTest, Gravity_Modifier_AcceleratesDownward) {
    ParticleSystem* ps = MakeQuietSystem();
    ps->main.gravityModifier = 2.0f;
    ps->main.simulationSpace = ParticleSystemSimulationSpace::World;
    Particle p;
    p.remainingLifetime = 5.0f;
    ps->SetParticles(&p, 1);
    for (int i = 0; i < 10; ++i) ps->Simulate(0.1f);
    Particle after;
    ps->GetParticles(&after, 1);
    // Ten steps of 0.1 s make one second, so the speed is 9.81 * 2 downwards. No physics world is
    // set, so the system has to supply the standard gravity itself.
    EXPECT_NEAR(after.velocity.y, -9.81f * 2.0f, 1e-3f);
}

} // namespace

#include "engine/data/Prefab.h"

namespace {

TEST_F(ParticleSystemTest, EffectTemplate_FromData_BurstCountOverwrittenOnTheCopy) {
    // The reader has to know the ParticleSystem type before it can build the component from the
    // text.
    ParticleSystem::RegisterTypes();
    const char* text = R"({"kind": "prefab", "root": {"name": "CrushEffect",
      "components": [{"type": "ParticleSystem", "fields": {
        "main": {"loop": false, "playOnAwake": false, "duration": 1, "maxParticles": 50,
                 "startLifetime": {"min": 1, "max": 2}, "simulationSpace": "World"},
        "emission": {"rateOverTime": {"min": 0, "max": 0}, "bursts": [{"time": 0, "count": {"min": 30, "max": 30}}]},
        "shape": {"shapeType": "Sphere", "radius": 0.5}}}]}})";
    std::vector<LoadError> errors;
    Prefab prefab(ReadPrefabText(text, "CrushEffect.json", errors));
    // The message takes the first load error, if there is one, so a broken template says why it
    // failed.
    ASSERT_NE(prefab.Root(), nullptr) << (errors.empty() ? "" : errors[0].Text());
    auto* ps = prefab.Instantiate()->GetComponent<ParticleSystem>();
    ASSERT_NE(ps, nullptr);
    EXPECT_EQ(ps->main.simulationSpace, ParticleSystemSimulationSpace::World);
    EXPECT_EQ(ps->shape.shapeType, ParticleSystemShapeType::Sphere);
    // Unlike the systems set up in code, this one gets playOnAwake = false before it wakes, so it
    // needs no Stop.
    EXPECT_FALSE(ps->isPlaying());
    // Changes the copy the way a running effect would: take the burst, replace its count and put
    // it back.
    ParticleBurst first = ps->emission.GetBurst(0);
    first.count = 10.0f;
    ps->emission.SetBurst(0, first);
    ps->main.maxParticles = 10;
    ps->Play();
    scene.Step(FRAME);
    EXPECT_EQ(ps->particleCount(), 10);
    // The template keeps its own count.
    EXPECT_EQ(prefab.Root()->GetComponent<ParticleSystem>()->emission.GetBurst(0).count.max, 30.0f);
}

} // namespace

// A camera low and to the side, so a billboard would stand up toward it.
TEST_F(ParticleSystemTest, GroundMode_QuadsLieFlatTurnedTheirOwnWay_BillboardsFaceTheCamera) {
    GameObject* camGo = GameObject::Create("camera");
    auto* camera = camGo->AddComponent<Camera>();
    camera->SetPixelSize(100, 100);
    camGo->transform()->SetPosition({0, 1, -10});
    camGo->transform()->LookAt({0, 0.01f, 0});
    ParticleSystem* ps = MakeQuietSystem();
    ps->main.startSize = 2.0f;
    // With no shape, both particles start exactly at the system's position, so their height is
    // known to be 0.01.
    ps->shape.enabled = false;
    ps->transform()->SetPosition({0, 0.01f, 0});
    ps->Emit(2);
    scene.Step(FRAME);

    // The same two particles are drawn twice, with just the render mode and sprite changed between
    // the passes.
    ps->renderer.renderMode = ParticleSystem::RenderMode::Ground;
    ps->renderer.sprite = ParticleSystem::Sprite::Crack;
    DynamicDrawContext ground(camera);
    ps->DrawWorld(ground);
    ASSERT_EQ(ground.Vertices().size(), 8u);
    for (const DynamicVertex& v : ground.Vertices()) EXPECT_NEAR(v.position.y, 0.01f, 1e-5f);
    // Each quad keeps the particle's size, and the two are not turned alike.
    const Vector3 edgeA = ground.Vertices()[1].position - ground.Vertices()[0].position;
    // The first two corners of quad 0 and of quad 1, whose vertices start at 4. The dot product is
    // taken without its sign, so quads turned by half a circle would count as alike.
    const Vector3 edgeB = ground.Vertices()[5].position - ground.Vertices()[4].position;
    EXPECT_NEAR(Vec3::Magnitude(edgeA), 2.0f, 1e-4f);
    EXPECT_LT(std::abs(Vec3::Dot(Vec3::Normalized(edgeA), Vec3::Normalized(edgeB))), 0.9999f);
    // Kept to compare with the batch of the second pass.
    const auto crackTexture = ground.Batches()[0].texture;

    ps->renderer.renderMode = ParticleSystem::RenderMode::Billboard;
    ps->renderer.sprite = ParticleSystem::Sprite::Dot;
    DynamicDrawContext billboard(camera);
    ps->DrawWorld(billboard);
    // Corners 0 and 3 are the ends of an upright side. The camera looks down by about 6 degrees,
    // so a side of length 2 keeps nearly all its height.
    const Vector3 up = billboard.Vertices()[3].position - billboard.Vertices()[0].position;
    EXPECT_GT(up.y, 1.9f) << "a billboard stands up toward the low camera";
    EXPECT_NE(billboard.Batches()[0].texture, crackTexture) << "the crack has its own picture";
}
