/*
 * Runs a blast as a timed wave. A hard contact or a received attack leads to Emit, which restarts
 * the tween, switches the trigger sphere on at radius 0 and fires the effect. Update then drives
 * the tween: its update listener grows the sphere, and its completion listener switches the sphere
 * off and clears the exploding flag. Colliders the sphere reaches arrive in HandleTriggerEnter,
 * which deals damage and then the impulse. The free functions at the top hold what the cannon's
 * blast has in common with this one.
 */
#include "props/Bomb.h"

#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/data/Reflection.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsTypes.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/SphereCollider.h"
#include "engine/render/ParticleSystem.h"
#include "framework/MainSystem.h"

#include <algorithm>

// Falls linearly: with radius 10, a distance of 5 gives 50, and 10 or more gives 0. The radius
// must be above 0, since it divides.
float BlastDamage(float distance, float radius) {
    return 100.0f * std::clamp(1.0f - distance / radius, 0.0f, 2.0f);
}

void DealBlastDamage(engine::Rigidbody* rigidbody, float distance, float radius,
                     const DamageSource::Attribute& attribute, engine::Collider* hitCollider) {
    if (!rigidbody) return;
    IReceiveAttack* receiver = rigidbody->GetComponentInParent<IReceiveAttack>();
    if (!receiver) return;
    const float damage = BlastDamage(distance, radius);
    // A collider can be touched while its body's position lies outside the radius. At distance 12
    // with radius 10 the damage is 0 and nothing is delivered, so a receiver that reacts to any
    // hit, such as a bomb, stays quiet.
    if (damage > 0) receiver->ReceiveAttack(rigidbody, damage, attribute, hitCollider, std::nullopt);
}

void ShakeForBlast() {
    Corvane::MainSystem* mainSystem = Corvane::MainSystem::Singleton();
    if (!mainSystem) return;
    // The shaker's default vibrato and curve.
    if (Corvane::ICameraShaker* shaker = mainSystem->MainCameraShaker()) shaker->Shake(0.1f, 0.25f);
}

void BurstBlastEffect(engine::ParticleSystem* effect, BlastEffectParts& scratch) {
    if (!effect) return;
    effect->Emit(1);
    scratch.systems.clear();
    // The list can hold the effect itself, which has already emitted its particle; the loop skips
    // it so that it is not played as well.
    effect->GetComponentsInChildren(scratch.systems);
    for (engine::ParticleSystem* part : scratch.systems)
        if (part != effect) part->Play(false);
    scratch.sounds.clear();
    effect->GetComponentsInChildren(scratch.sounds);
    for (engine::AudioSource* sound : scratch.sounds) sound->Play();
}

// A new setting must be added to this list too, or copies silently get its default.
Bomb::Bomb(const Bomb& other)
    : engine::Component(other), sphereCollider(other.sphereCollider), ps(other.ps),
      minVelocity(other.minVelocity), force(other.force), radius(other.radius),
      waveDuration(other.waveDuration), waveCurve(other.waveCurve), isUseShake(other.isUseShake),
      attribute(other.attribute) {}

// Divides out the object's scale: radius 10 at scale 2 gives a collider radius of 5, which covers
// 10 in the world. Only x is read, so the scale is taken to be uniform and not 0.
float Bomb::ScaledRadius() const {
    return radius * (1.0f / transform()->LossyScale().x);
}

void Bomb::Start() {
    if (engine::SphereCollider* sphere = sphereCollider.Get()) {
        sphere->SetIsTrigger(true);
        sphere->SetRadius(0);
        sphere->SetEnabled(false);
    }
    // Called for its side effect: the tween and its listeners exist before the first blast.
    Wave();
    // The blast's parts gathered once now, so the lists have their room before the first blast.
    if (engine::ParticleSystem* effect = ps.Get()) {
        effect->GetComponentsInChildren(effectScratch.systems, true);
        effect->GetComponentsInChildren(effectScratch.sounds, true);
        // Clearing drops the pointers but keeps the capacity.
        effectScratch.systems.clear();
        effectScratch.sounds.clear();
    }
}

void Bomb::HandleCollisionEnter(const engine::Collision& collision) {
    if (exploding) return;
    if (glm::length(collision.relativeVelocity) < minVelocity) return;
    Emit();
}

// The exploding flag is tested by the callers, not here, so a direct call during a wave starts it
// over from radius 0.
void Bomb::Emit() {
    if (!ps) return;
    Wave().Restart(0.0f, 1.0f, waveDuration);
    exploding = true;
    if (engine::SphereCollider* sphere = sphereCollider.Get()) {
        // Zeroed before it is enabled, so the sphere cannot come on at a leftover size.
        sphere->SetRadius(0);
        sphere->SetEnabled(true);
    }
    BurstBlastEffect(ps.Get(), effectScratch);
    if (isUseShake) ShakeForBlast();
}

Corvane::InstantTweenFloat& Bomb::Wave() {
    if (tween) return *tween;
    tween = std::make_unique<Corvane::InstantTweenFloat>(0.0f, 1.0f, waveDuration);
    // The curve is applied to its own output. The default linear one changes nothing, so at scale
    // 1 a tween value of 0.5 gives a radius of 5 out of 10; an eased curve bends the growth twice.
    tween->OnUpdate().Add([this] {
        if (engine::SphereCollider* sphere = sphereCollider.Get())
            sphere->SetRadius(ScaledRadius() * waveCurve.Evaluate(waveCurve.Evaluate(tween->Value())));
    });
    tween->OnCompleted().Add([this] {
        if (engine::SphereCollider* sphere = sphereCollider.Get()) {
            sphere->SetEnabled(false);
            sphere->SetRadius(0);
        }
        // Arms the bomb again: a later contact or attack can set off another wave.
        exploding = false;
    });
    return *tween;
}

void Bomb::Update() {
    // The tween needs no null check: exploding is set only after Wave has made it, and OnDestroy
    // clears the flag before dropping it.
    if (exploding) tween->Update(engine::Time::time());
}

void Bomb::HandleTriggerEnter(engine::Collider* other) {
    if (!other) return;
    engine::Rigidbody* body = other->AttachedRigidbody();
    if (!body) return;
    const engine::Vector3 center = transform()->Position();
    // Distance is measured to the body's position, not to the collider surface the wave touched.
    DealingDamage(body, glm::distance(body->Position(), center), other, std::nullopt);
    body->AddExplosionForce(force, center, radius, 1.0f, engine::ForceMode::Impulse);
}

void Bomb::DealingDamage(engine::Rigidbody* rigidbody, float distance, engine::Collider* hitCollider,
                         std::optional<engine::Vector3>) {
    DealBlastDamage(rigidbody, distance, radius, attribute, hitCollider);
}

void Bomb::ReceiveAttack(engine::Rigidbody*, float, const DamageSource::Attribute&, engine::Collider*,
                         std::optional<engine::Vector3>) {
    // Two bombs in reach hit each other; the flag keeps the returning hit from restarting a wave
    // that still runs.
    if (exploding) return;
    Emit();
}

void Bomb::OnDestroy() {
    exploding = false;
    tween.reset();
}

// The two handlers are plain methods, not overrides, so they are exposed here for relays such as
// CollisionEvent and TriggerEvent to call.
void Bomb::Reflect(engine::TypeBuilder<Bomb>& t) {
    t.Field("sphereCollider", &Bomb::sphereCollider)
        .Field("ps", &Bomb::ps)
        .Field("minVelocity", &Bomb::minVelocity, engine::NOT_NEGATIVE)
        .Field("force", &Bomb::force, engine::NOT_NEGATIVE)
        .Field("radius", &Bomb::radius, engine::POSITIVE)
        .Field("waveDuration", &Bomb::waveDuration, engine::NOT_NEGATIVE)
        .Field("waveCurve", &Bomb::waveCurve)
        .Field("isUseShake", &Bomb::isUseShake)
        .Field("attribute", &Bomb::attribute)
        .Method("HandleCollisionEnter", &Bomb::HandleCollisionEnter)
        .Method("HandleTriggerEnter", &Bomb::HandleTriggerEnter)
        .Method("Emit", &Bomb::Emit);
}
