/*
 * Turns physical contact into damage. Collision and trigger handlers reduce their event to a
 * struck body, a relative velocity, a spin and an impulse, and Action scores these with the chosen
 * formula and passes the result to the receiver. The own object's notifications are used only if
 * isSelfCollisionEvent is set, while the two handlers can also be called directly and do not test
 * that flag.
 */
#include "props/DamageSource.h"

#include "engine/core/GameObject.h"
#include "engine/data/Reflection.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"

#include <algorithm>
#include <cmath>

// A body that is already assigned is kept. It supplies the mass for formula B and this side's
// velocity for trigger hits.
void DamageSource::Start() {
    if (!selfBody) selfBody.Reset(GetComponent<engine::Rigidbody>());
}

void DamageSource::OnCollisionEnter(const engine::Collision& collision) {
    if (isSelfCollisionEvent) HandleCollisionEnter(collision);
}

void DamageSource::OnTriggerEnter(engine::Collider* other) {
    if (isSelfCollisionEvent) HandleTriggerEnter(other);
}

engine::Vector3 DamageSource::Spin() const {
    const engine::Rigidbody* body = angularBody.Get();
    return body ? body->AngularVelocity() : engine::Vector3(0.0f);
}

void DamageSource::HandleCollisionEnter(const engine::Collision& collision) {
    // Scenery without a rigidbody takes no damage, because the receiver is searched for from the
    // struck body.
    if (!collision.rigidbody) return;
    const engine::Vector3 velocity = collision.relativeVelocity;
    const engine::Vector3 spin = Spin();
    const engine::Vector3 impulse = collision.impulse;
    // Without a contact record there is no point to report; the struck collider still is.
    engine::Collider* hitCollider = collision.collider;
    std::optional<engine::Vector3> hitPosition;
    if (collision.contactCount > 0) {
        const engine::ContactPoint& contact = collision.GetContact(0);
        // The contact's own collider is preferred, and the point is then moved to the closest one
        // on it, so collider and position describe the same part.
        if (contact.otherCollider) hitCollider = contact.otherCollider;
        hitPosition = hitCollider ? hitCollider->ClosestPoint(contact.point) : contact.point;
    }
    Action(collision.rigidbody, velocity, spin, impulse, hitCollider, hitPosition);
}

void DamageSource::HandleTriggerEnter(engine::Collider* other) {
    if (!other) return;
    engine::Rigidbody* otherBody = other->AttachedRigidbody();
    if (!otherBody) return;
    // A trigger event brings no relative velocity or impulse, so the velocity comes from the two
    // bodies and the impulse is zero; formula B then scores speed and spin alone.
    const engine::Vector3 velocity = CalcRelativeVelocity(selfBody.Get(), otherBody);
    Action(otherBody, velocity, Spin(), engine::Vector3(0.0f), other, std::nullopt);
}

void DamageSource::Action(engine::Rigidbody* rigidbody, const engine::Vector3& relativeVelocity,
                          const engine::Vector3& angularVelocity, const engine::Vector3& impulse,
                          engine::Collider* hitCollider, std::optional<engine::Vector3> hitPosition) {
    // 1. The receiver on the struck body's object or its nearest ancestor.
    if (!rigidbody) return;
    IReceiveAttack* receiver = rigidbody->GetComponentInParent<IReceiveAttack>();
    if (!receiver) return;

    // 2. Magnitudes.
    const float s = glm::length(relativeVelocity);
    const float a = glm::length(angularVelocity);
    const float j = glm::length(impulse);

    // 3-4. The formula and its threshold.
    float value = 0;
    // The limit is chosen along with the formula because their scales differ: A reaches at most
    // half of damage, while B runs along a curve from 0 to 100.
    float threshold = 0;
    if (formulaType == FormulaType::B) {
        value = CalcDamageB(s, a, j);
        threshold = THRESHOLD_B;
    } else {
        value = CalcDamageA(s, a);
        threshold = THRESHOLD_A;
    }

    // 5. Weak hits are dropped before any stage sees them.
    if (value < threshold) return;

    // 6. Stages; the attribute they return stays with the source.
    for (const auto& stage : damagePipelines) {
        if (!stage) continue;
        // Each stage receives the output of the one before. The threshold is not tested again, so
        // a hit that a stage weakens is still delivered.
        auto [piped, pipedAttribute] = stage->Pipe(value, attribute);
        value = piped;
        attribute = pipedAttribute;
    }

    // 7. Deliver.
    receiver->ReceiveAttack(rigidbody, value, attribute, hitCollider, hitPosition);
}

// Speed counts from 15 to 16 and spin from 4 to 5, and the larger share wins. With damage 100,
// speed 15.4 and no spin the share is 0.4 and the result 20, which passes; speed 15.1 gives 5 and
// is dropped. From speed 16 on it stays at 50.
float DamageSource::CalcDamageA(float magnitude, float angularMagnitude) const {
    const float speedFactor = isIgnoreVelocity ? 1.0f
                                               : std::max(engine::Mathf::Clamp01(magnitude - 15.0f),
                                                          engine::Mathf::Clamp01(angularMagnitude - 4.0f));
    return damage * speedFactor * 0.5f;
}

float DamageSource::CalcDamageB(float magnitude, float angularMagnitude, float impulseMagnitude) const {
    const engine::Rigidbody* body = selfBody.Get();
    const float m = body ? body->Mass() : 1.0f;
    const float r = std::sqrt(m);
    // Spin competes with speed instead of adding to it: a spin of 4 counts as much as a speed of
    // 10.
    float u = std::max(magnitude, 2.5f * angularMagnitude);
    float j = impulseMagnitude;
    if (isIgnoreVelocity) {
        u = 0;
        j = 0;
    }
    // Mass enters by its square root. Mass 4, speed 10, no spin and impulse 5 give 0.3 * 2 * 5 +
    // 0.7 * (0.5 * 2 * 100) = 73.
    const float energy = 0.3f * r * j + 0.7f * (0.5f * r * u * u);
    // With attack 1, energy 73 gives about 91 and energy 50 exactly 50. Energy 0 still gives about
    // 0.67, which THRESHOLD_B removes.
    return 100.0f / (1.0f + std::exp(-0.1f * (attack * energy - 50.0f)));
}

engine::Vector3 DamageSource::CalcRelativeVelocity(const engine::Rigidbody* a, const engine::Rigidbody* b) {
    const engine::Vector3 va = a ? a->Velocity() : engine::Vector3(0.0f);
    const engine::Vector3 vb = b ? b->Velocity() : engine::Vector3(0.0f);
    return va - vb;
}

void DamageSource::Reflect(engine::TypeBuilder<DamageSource>& t) {
    t.Field("selfBody", &DamageSource::selfBody)
        .Field("angularBody", &DamageSource::angularBody)
        .Field("formulaType", &DamageSource::formulaType)
        .Field("damage", &DamageSource::damage)
        .Field("attack", &DamageSource::attack)
        .Field("isIgnoreVelocity", &DamageSource::isIgnoreVelocity)
        .Field("isSelfCollisionEvent", &DamageSource::isSelfCollisionEvent)
        .Field("attribute", &DamageSource::attribute)
        .Method("HandleCollisionEnter", &DamageSource::HandleCollisionEnter)
        .Method("HandleTriggerEnter", &DamageSource::HandleTriggerEnter);
}

void DamageSource::Attribute::Reflect(engine::TypeBuilder<Attribute>& t) {
    t.Field("IsBurn", &Attribute::IsBurn);
}
