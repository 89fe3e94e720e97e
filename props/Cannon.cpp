/*
 * Sets off an instant blast where a particle struck. HandleParticleCollision takes a hit published
 * by a ParticleEvent, and Emit moves the effect there, gathers the colliders in reach with one
 * query, plays the effect and passes each collider on for damage and impulse. Unlike the bomb's
 * growing wave, all of them are hit within the same call.
 */
#include "props/Cannon.h"

#include "engine/core/GameObject.h"
#include "engine/data/Reflection.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsTypes.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/ParticleSystem.h"
#include "props/Bomb.h"

Cannon::Cannon(const Cannon& other)
    : engine::Component(other), ps(other.ps), force(other.force), radius(other.radius),
      layerMask(other.layerMask), attribute(other.attribute) {}

void Cannon::HandleParticleCollision(const ParticleEvent::Data& data) {
    Emit(data.Position);
}

void Cannon::Emit(const engine::Vector3& point) {
    engine::ParticleSystem* effect = ps.Get();
    if (!effect) return;
    effect->transform()->SetPosition(point);
    // Writes into the fixed colliders buffer, so a blast handles no more colliders than it holds;
    // only the first found entries belong to this query.
    const int found = engine::Physics::OverlapSphereNonAlloc(point, radius, colliders, layerMask);
    BurstBlastEffect(effect, effectScratch);
    for (int i = 0; i < found; ++i) HandleTriggerEnter(point, colliders[static_cast<size_t>(i)]);
    // Stale entries must not outlive the blast that found them.
    colliders.fill(nullptr);
    // Not optional here, whereas the bomb asks isUseShake first.
    ShakeForBlast();
}

void Cannon::HandleTriggerEnter(const engine::Vector3& point, engine::Collider* other) {
    if (!other) return;
    engine::Rigidbody* body = other->AttachedRigidbody();
    // Colliders without a rigid body, such as fixed scenery, take neither damage nor impulse.
    if (!body) return;
    DealingDamage(body, glm::distance(body->Position(), point), other, std::nullopt);
    body->AddExplosionForce(force, point, radius, 1.0f, engine::ForceMode::Impulse);
}

void Cannon::DealingDamage(engine::Rigidbody* rigidbody, float distance, engine::Collider* hitCollider,
                           std::optional<engine::Vector3>) {
    DealBlastDamage(rigidbody, distance, radius, attribute, hitCollider);
}

void Cannon::OnDestroy() {
    colliders.fill(nullptr);
}

void Cannon::Reflect(engine::TypeBuilder<Cannon>& t) {
    t.Field("ps", &Cannon::ps)
        .Field("force", &Cannon::force, engine::NOT_NEGATIVE)
        .Field("radius", &Cannon::radius, engine::POSITIVE)
        .Field("layerMask", &Cannon::layerMask)
        .Field("attribute", &Cannon::attribute)
        .Method("HandleParticleCollision", &Cannon::HandleParticleCollision);
}
