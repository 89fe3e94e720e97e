/*
 * Checks how the breakable and reactive props answer an attack, a contact or a trigger entry. Each
 * test builds a prop on a fresh object, hooks up its effects and other parts by hand, calls its
 * handler and reads what is left: particle counts, velocities, played names or completion events.
 * Only the held rock gets its blow from the physics step; the toy chicken's test steps the scene
 * just to let its clip run out.
 */
#include "PropsTestKit.h"

#include "engine/anim/Animation.h"
#include "engine/anim/AnimationClip.h"
#include "engine/physics/FixedJoint.h"
#include "engine/render/ParticleSystem.h"
#include "props/Debris.h"
#include "props/Puddle.h"
#include "props/Rock.h"
#include "props/ScatteringObject.h"
#include "props/ToyChicken.h"
#include "props/WaterPipe.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// Emission is stopped and cleared at once, so a later particleCount() counts only what the prop
// emitted. An inactive effect is for props that answer by switching the object on.
engine::ParticleSystem* Effect(const char* name, bool active = true) {
    auto* go = engine::GameObject::Create(name);
    go->SetActive(active);
    auto* ps = go->AddComponent<engine::ParticleSystem>();
    // Silent until the prop emits.
    ps->Stop(true, engine::ParticleSystemStopBehavior::StopEmittingAndClear);
    return ps;
}

// The hit carries no body, collider or position, so a prop has to react without knowing where it
// was struck.
void Attack(IReceiveAttack* receiver) {
    receiver->ReceiveAttack(nullptr, 1, {}, nullptr, std::nullopt);
}

} // namespace

TEST_F(PropsTest, Rock_ShowsBreakEffectUntilItsJointBreaks_AndCompletesAtEachBreak) {
    auto* go = engine::GameObject::Create("Rock");
    // Effect() sets no position, so a burst found at (3, 1, 0) must have been moved there by the
    // rock.
    go->transform()->SetPosition({3, 1, 0});
    auto* rock = go->AddComponent<Rock>();
    rock->breakEffect.Reset(Effect("Burst"));
    int completions = 0;
    rock->OnComplete().AddListener([&] { ++completions; });

    Attack(rock);
    EXPECT_EQ(rock->breakEffect->particleCount(), 1);
    EXPECT_EQ(rock->breakEffect->transform()->Position(), engine::Vector3(3, 1, 0));

    // Called by hand, since this rock has no joint. From here on an attack emits nothing and the
    // count stays at 1.
    rock->OnJointBreak(500);
    EXPECT_TRUE(rock->HasBroken());
    EXPECT_EQ(completions, 1);
    Attack(rock);
    EXPECT_EQ(rock->breakEffect->particleCount(), 1);
    // Having broken does not stop the completion event: a second break raises it again.
    rock->OnJointBreak(500);
    EXPECT_EQ(completions, 2);
}

TEST_F(PropsTest, Rock_HeldByJoint_CompletesOnceWhenAStrikeBreaksIt) {
    engine::Rigidbody* body = Body("Rock", {0, 0, 0});
    auto* rock = body->gameObject()->AddComponent<Rock>();
    body->gameObject()->AddComponent<engine::FixedJoint>()->SetBreakForce(200);
    int completions = 0;
    rock->OnComplete().AddListener([&] { ++completions; });
    // Gravity is off in the fixture, so nothing loads the joint and it has to hold.
    Frames(5);
    EXPECT_EQ(completions, 0);

    engine::Rigidbody* link = Body("Link", {-1, 0, 0});
    link->SetMass(3);
    // The momentum is 3 * 40 = 120; stopping it within one step of 1/60 s takes a force of 7200,
    // far over the limit of 200. The link moves about 0.67 units a frame, so twenty frames are
    // ample to reach the rock.
    link->SetVelocity({40, 0, 0});
    Frames(20);
    EXPECT_TRUE(rock->HasBroken());
    EXPECT_EQ(completions, 1);
}

TEST_F(PropsTest, Debris_BurstsAndRagdollsItsCharactersOnEveryHit) {
    auto* go = engine::GameObject::Create("Debris");
    auto* debris = go->AddComponent<Debris>();
    std::vector<std::pair<engine::Component*, bool>> switched;
    // The switch is shared by the whole class and this one writes to a local vector, so the test
    // has to take it out again before it ends.
    Debris::SetRagdollSwitch([&](engine::Component* c, bool littleForce) {
        switched.push_back({c, littleForce});
    });

    // Without effect or characters it does nothing, and says nothing.
    Attack(debris);
    EXPECT_TRUE(switched.empty());

    debris->breakEffect.Reset(Effect("Burst"));
    auto* first = engine::GameObject::Create("A")->AddComponent<AttackRecorder>();
    auto* second = engine::GameObject::Create("B")->AddComponent<AttackRecorder>();
    debris->landingRagdoll = {engine::Handle<engine::Component>(first),
                              engine::Handle<engine::Component>(second)};
    Attack(debris);
    Attack(debris);
    // Cleared ahead of the checks, because a failing ASSERT_EQ leaves the test at once and would
    // skip it.
    Debris::SetRagdollSwitch({});

    EXPECT_EQ(debris->breakEffect->particleCount(), 2);
    // Two hits on two characters give four entries, in list order within a hit. The first attack
    // adds none, as the list was still empty then.
    ASSERT_EQ(switched.size(), 4u);
    EXPECT_EQ(switched[0].first, first);
    EXPECT_EQ(switched[1].first, second);
    for (const auto& [ragdoll, littleForce] : switched) EXPECT_TRUE(littleForce);
}

TEST_F(PropsTest, WaterPipe_SwitchesOnEveryLeak) {
    auto* pipe = engine::GameObject::Create("Pipe")->AddComponent<WaterPipe>();
    // With no leaks listed the attack must simply pass.
    Attack(pipe);
    // Both start inactive, so being active afterwards is the pipe's doing.
    pipe->breakEffects = {Effect("LeakA", false), Effect("LeakB", false)};
    Attack(pipe);
    for (const auto& leak : pipe->breakEffects) EXPECT_TRUE(leak->gameObject()->ActiveSelf());
}

TEST_F(PropsTest, ScatteringObject_ScattersOnlyOnChainContacts) {
    auto* go = engine::GameObject::Create("Vase");
    auto* scattering = go->AddComponent<ScatteringObject>();
    scattering->_core.Reset(Body("Core", {0, 0, 0}));
    // Two units from the core along +x and inside the radius of 5, so the push must point to +x.
    engine::Rigidbody* piece = Body("Piece", {2, 0, 0});
    scattering->_rigidbodies = {engine::Handle<engine::Rigidbody>(piece)};
    scattering->_force = 10;
    scattering->_radius = 5;
    scattering->breakEffect.Reset(Effect("Shards"));

    auto* wall = engine::GameObject::Create("Wall");
    wall->SetLayer(Layer("Wall"));
    // Same speed and point as the link's contact below; only the layer differs.
    scattering->HandleCollisionEnter(FakeCollision(wall, {30, 0, 0}, {0, 0, 0}));
    EXPECT_EQ(piece->Velocity(), engine::Vector3(0.0f));
    EXPECT_EQ(scattering->breakEffect->particleCount(), 0);

    auto* link = engine::GameObject::Create("Link");
    link->SetLayer(Layer("Chain"));
    scattering->HandleCollisionEnter(FakeCollision(link, {30, 0, 0}, {0, 0, 0}));
    // No frame is stepped in this test, so the velocity has to change inside the handler.
    EXPECT_GT(piece->Velocity().x, 0.0f);
    EXPECT_EQ(scattering->breakEffect->particleCount(), 1);
}

TEST_F(PropsTest, ToyChicken_CriesAndSoundsOnlyForTheChain_AndNotWhileCrying) {
    auto* go = engine::GameObject::Create("Chicken");
    auto* crying = go->AddComponent<engine::Animation>();
    auto clip = std::make_shared<engine::AnimationClip>();
    clip->length = 1.0f;
    crying->clip = clip;
    // Otherwise the clip might start by itself and hide whether the contact started it.
    crying->playAutomatically = false;
    auto* sound = go->AddComponent<ObjectSoundSource>();
    auto* chicken = go->AddComponent<ToyChicken>();
    chicken->_cryingAnimation.Reset(crying);
    chicken->_soundSource.Reset(sound);
    std::vector<std::string> played;
    ObjectSoundSource::SetSoundOutput(
        [&](const engine::Vector3&, const std::string& name, float, float, bool, bool) {
            played.push_back(name);
            return 0;
        });

    auto* floor = engine::GameObject::Create("Floor");
    floor->SetLayer(Layer("Ground"));
    chicken->HandleCollisionEnter(FakeCollision(floor, {20, 0, 0}, {0, 0, 0}));
    EXPECT_FALSE(crying->IsPlaying());
    EXPECT_TRUE(played.empty());

    auto* link = engine::GameObject::Create("Link");
    link->SetLayer(Layer("Chain"));
    chicken->HandleCollisionEnter(FakeCollision(link, {20, 0, 0}, {0, 0, 0}));
    EXPECT_TRUE(crying->IsPlaying());
    ASSERT_EQ(played.size(), 1u);
    // No time has passed since the last hit, so the clip of one second is still running and the
    // contact is ignored.
    chicken->HandleCollisionEnter(FakeCollision(link, {20, 0, 0}, {0, 0, 0}));
    EXPECT_EQ(played.size(), 1u);

    // Once the clip is over it cries again.
    Seconds(1.2f);
    EXPECT_FALSE(crying->IsPlaying());
    chicken->HandleCollisionEnter(FakeCollision(link, {20, 0, 0}, {0, 0, 0}));
    EXPECT_EQ(played.size(), 2u);
}

TEST_F(PropsTest, Puddle_SplashesWhereEachEnteringBodyIsNearest) {
    auto* go = engine::GameObject::Create("Puddle");
    go->transform()->SetPosition({0, 0, 0});
    auto* puddle = go->AddComponent<Puddle>();
    // Enters before a template is set, so it must not add to the two splashes counted below.
    puddle->OnTriggerEnter(ColliderOf(Body("Early", {3, 0, 0})));
    puddle->splashEffectTemplate.Reset(Effect("Splash"));

    puddle->OnTriggerEnter(ColliderOf(Body("Boot", {3, 0, 0})));
    puddle->OnTriggerEnter(ColliderOf(Body("Ball", {0, 2, 0})));
    EXPECT_EQ(puddle->splashEffectTemplate->particleCount(), 2);
    const engine::Vector3 last = puddle->splashEffectTemplate->transform()->Position();
    // The ball's box is centred at y = 2, and its point nearest to the puddle at the origin is
    // half a unit lower, at 1.5. The template itself emits, so it stands where the last splash
    // was.
    EXPECT_NEAR(last.y, 1.5f, 1e-4f);
    EXPECT_NEAR(last.x, 0.0f, 1e-4f);
}
