/*
 * Sets off bombs and a cannon and checks whom the blast reaches, how damage falls with distance
 * and when a bomb may go off again. A bomb needs a first frame, after which its wave collider is a
 * disabled trigger; going off enables the collider and lets its radius grow over the following
 * frames. What the wave enters comes back to the bomb through a relay on the same object. The
 * cannon instead deals its damage at once, within the call that sets it off.
 */
#include "PropsTestKit.h"

#include "engine/physics/SphereCollider.h"
#include "engine/render/ParticleSystem.h"
#include "presentation/TriggerEvent.h"
#include "props/Bomb.h"
#include "props/Cannon.h"

#include <vector>

namespace {

class ExplosiveTest : public PropsTest {
protected:
    // A bomb body at `position` whose wave trigger is relayed to it, as the bomb prefab does.
    Bomb* MakeBomb(engine::Vector3 position, bool withEffect = true) {
        engine::Rigidbody* body = Body("Bomb", position);
        auto* go = body->gameObject();
        auto* bomb = go->AddComponent<Bomb>();
        auto* sphere = go->AddComponent<engine::SphereCollider>();
        bomb->sphereCollider.Reset(sphere);
        if (withEffect) bomb->ps.Reset(Effect("Blast", go));
        auto* relay = go->AddComponent<TriggerEvent>();
        relay->EnterEvent().AddListener([bomb](engine::Collider* other) { bomb->HandleTriggerEnter(other); });
        engine::PhysicsWorld::Get(&scene)->FlushPending();
        return bomb;
    }
    // Without a parent the effect becomes an object of its own, as the cannon test uses it.
    engine::ParticleSystem* Effect(const char* name, engine::GameObject* parent) {
        auto* go = engine::GameObject::Create(name, parent ? parent->transform() : nullptr);
        auto* ps = go->AddComponent<engine::ParticleSystem>();
        ps->main.playOnAwake = false;
        // Added to an active object it woke and started already.
        ps->Stop(true, engine::ParticleSystemStopBehavior::StopEmittingAndClear);
        return ps;
    }
    // A body that records every hit it receives.
    AttackRecorder* Target(engine::Vector3 position) {
        engine::Rigidbody* body = Body("Target", position);
        return body->gameObject()->AddComponent<AttackRecorder>();
    }
    static engine::Rigidbody* BodyOf(AttackRecorder* r) { return r->GetComponent<engine::Rigidbody>(); }
};

} // namespace

TEST_F(ExplosiveTest, BlastDamage_FallsWithDistanceToNothingAtTheRadius) {
    struct Case {
        float distance;
        float expected;
        bool delivered;
    };
    // Damage is 100 * (1 - distance / 10): 2.5 gives 75 and 9.9 gives 1. At 10 it reaches zero,
    // and then the target is not called at all rather than being sent a hit of 0.
    const Case cases[] = {{0, 100, true},  {2.5f, 75, true}, {5, 50, true},
                          {9.9f, 1, true}, {10, 0, false},   {12, 0, false}};
    Bomb* bomb = MakeBomb({0, 0, 0});
    // The distance is passed in by hand, so where the target stands has no effect on the damage.
    AttackRecorder* target = Target({0, 20, 0});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        target->received.clear();
        bomb->DealingDamage(BodyOf(target), c.distance, ColliderOf(BodyOf(target)), std::nullopt);
        ASSERT_EQ(target->received.size(), c.delivered ? 1u : 0u);
        if (!c.delivered) continue;
        EXPECT_NEAR(target->received[0].damage, c.expected, 1e-3f);
        EXPECT_FALSE(target->received[0].hitPosition.has_value());
    }
    // The radius, not the collider radius, sets the fall-off, whatever the bomb's scale.
    bomb->transform()->SetLocalScale(engine::Vector3(2.0f));
    // At scale 2 a local radius of 5 still spans 10 in the world. The fall-off keeps using 10: at
    // 2.5 that gives 75, where a radius of 5 would give 50.
    EXPECT_FLOAT_EQ(bomb->ScaledRadius(), 5.0f);
    target->received.clear();
    bomb->DealingDamage(BodyOf(target), 2.5f, nullptr, std::nullopt);
    ASSERT_EQ(target->received.size(), 1u);
    EXPECT_NEAR(target->received[0].damage, 75, 1e-3f);
}

TEST_F(ExplosiveTest, Bomb_ContactAtMinVelocitySetsItOff_AndNothingWithoutAnEffect) {
    struct Case {
        float speed;
        bool withEffect;
        bool explodes;
    };
    // The limit of 5 itself sets the bomb off. Without an effect even 30 does nothing, and the
    // wave collider stays off too.
    const Case cases[] = {{4.9f, true, false}, {5.0f, true, true}, {30.0f, false, false}};
    float x = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        // Earlier bombs stay in the scene. Steps of 50 keep each new one far outside their radius
        // of 10.
        Bomb* bomb = MakeBomb({x += 50, 0, 0}, c.withEffect);
        Frames(1);
        engine::Rigidbody* other = Body("Hammer", {x, 10, 0});
        bomb->HandleCollisionEnter(FakeCollision(other, ColliderOf(other), {c.speed, 0, 0}));
        EXPECT_EQ(bomb->IsExploding(), c.explodes);
        EXPECT_EQ(bomb->sphereCollider->Enabled(), c.explodes);
    }
}

TEST_F(ExplosiveTest, Bomb_WaveHitsEachColliderOnceAtItsEntryDistance_AndRearmsWhenDone) {
    Bomb* bomb = MakeBomb({0, 0, 0});
    Frames(1);
    EXPECT_TRUE(bomb->sphereCollider->IsTrigger());
    EXPECT_FALSE(bomb->sphereCollider->Enabled());
    AttackRecorder* near = Target({3, 0, 0});
    // One body with two colliders in reach: one hit per collider.
    AttackRecorder* twin = Target({0, 0, 6});
    auto* second = engine::GameObject::Create("Second", twin->transform());
    second->transform()->SetLocalPosition({0, 0, 1});
    second->AddComponent<engine::BoxCollider>();
    AttackRecorder* far = Target({0, 12, 0});
    engine::PhysicsWorld::Get(&scene)->FlushPending();

    // The effect's parts go off together: one flash particle and a play of each child system.
    engine::ParticleSystem* debris = Effect("Debris", bomb->ps->gameObject());
    // Guards the check after the blast: if the child were already playing, that check would pass
    // without the bomb doing anything.
    ASSERT_FALSE(debris->isPlaying());
    bomb->Emit();
    ASSERT_TRUE(bomb->IsExploding());
    EXPECT_EQ(bomb->ps->particleCount(), 1);
    EXPECT_TRUE(debris->isPlaying());
    EXPECT_FALSE(bomb->ps->isPlaying());
    Seconds(0.2f);
    // Struck again mid-wave: the same wave runs on.
    engine::Rigidbody* hammer = Body("Hammer", {0, -30, 0});
    // The radius is noted before the second strike. The wave only grows, so a smaller value a
    // frame later would mean that it had restarted.
    const float reach = bomb->sphereCollider->Radius();
    bomb->HandleCollisionEnter(FakeCollision(hammer, ColliderOf(hammer), {20, 0, 0}));
    Frames(1);
    EXPECT_GE(bomb->sphereCollider->Radius(), reach) << "a new wave would start again from nothing";
    // Together with the earlier 0.2 s this outlasts the wave, so the checks below see the final
    // state.
    Seconds(0.5f);

    // A distance of 3 to the body centre gives 70, while 2.5 to the face would give 75, outside
    // the tolerance. The tolerance allows for the body having moved a little by then.
    ASSERT_EQ(near->received.size(), 1u);
    // The box face is reached at 2.5, when the body centre is still about 3 away.
    EXPECT_NEAR(near->received[0].damage, 70, 3);
    // The hit also pushes the body away from the bomb, which sits at the origin.
    EXPECT_GT(BodyOf(near)->Velocity().x, 0.0f);
    EXPECT_EQ(twin->received.size(), 2u);
    EXPECT_TRUE(far->received.empty());

    EXPECT_FALSE(bomb->IsExploding());
    EXPECT_FALSE(bomb->sphereCollider->Enabled());
    EXPECT_FLOAT_EQ(bomb->sphereCollider->Radius(), 0.0f);
    // The same strike that was ignored during the wave now starts a new one.
    bomb->HandleCollisionEnter(FakeCollision(hammer, ColliderOf(hammer), {20, 0, 0}));
    EXPECT_TRUE(bomb->IsExploding());
}

TEST_F(ExplosiveTest, Bomb_ReachedByAnotherBombsWave_GoesOffInTurn) {
    Bomb* first = MakeBomb({0, 0, 0});
    Bomb* second = MakeBomb({4, 0, 0});
    // At 8 this bomb lies within 10 of both others, so either wave may set it off. The last one is
    // 22 away from its nearest neighbour and stays quiet.
    Bomb* third = MakeBomb({8, 0, 0});
    Bomb* outOfReach = MakeBomb({30, 0, 0});
    Frames(1);
    first->Emit();
    bool secondWent = false, thirdWent = false;
    for (int i = 0; i < 60; ++i) {
        Frames(1);
        // A bomb counts as exploding only while its wave runs, so the fact is remembered; a look
        // after the loop could come too late.
        secondWent = secondWent || second->IsExploding();
        thirdWent = thirdWent || third->IsExploding();
    }
    EXPECT_TRUE(secondWent);
    EXPECT_TRUE(thirdWent);
    EXPECT_FALSE(outOfReach->IsExploding());
}

TEST_F(ExplosiveTest, Cannon_BlastHandlesAtMost32Colliders_AndDamagesByDistanceFromThePoint) {
    auto* go = engine::GameObject::Create("Cannon");
    auto* cannon = go->AddComponent<Cannon>();
    cannon->radius = 10;
    std::vector<AttackRecorder*> targets;
    // The grid has 8 by 5 bodies, 1.2 apart. The farthest is at (8.4, 4.8), about 9.7 from the
    // origin, so all 40 lie within the radius and only the limit can leave some out.
    for (int i = 0; i < 40; ++i)
        targets.push_back(Target({static_cast<float>(i % 8) * 1.2f, 0, static_cast<float>(i / 8) * 1.2f}));
    Frames(1);

    // Without an effect it does nothing.
    cannon->Emit({0, 0, 0});
    int hits = 0;
    for (AttackRecorder* t : targets) hits += static_cast<int>(t->received.size());
    EXPECT_EQ(hits, 0);

    cannon->ps.Reset(Effect("Blast", nullptr));
    ParticleEvent::Data landing;
    landing.Position = {0, 0, 0};
    // This time the blast is set off through the particle event, and its position becomes the
    // centre.
    cannon->HandleParticleCollision(landing);
    hits = 0;
    for (AttackRecorder* t : targets) hits += static_cast<int>(t->received.size());
    EXPECT_EQ(hits, Cannon::MAX_COLLIDERS);
    EXPECT_EQ(cannon->ps->transform()->Position(), landing.Position);
    for (AttackRecorder* t : targets) {
        // Which 32 of the 40 are hit is left open, so the eight others are skipped.
        if (t->received.empty()) continue;
        const float d = glm::length(t->transform()->Position());
        // Distance is measured to the centre of the body: the neighbour at 1.2 takes 88.
        EXPECT_NEAR(t->received[0].damage, 100 * (1 - d / 10), 1e-3f);
    }
}
