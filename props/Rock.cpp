/*
 * Plays a break effect on hits and raises the completion event when the rock leaves the level or
 * its joint breaks; hasBroken then silences hits and LeaveLevel.
 */
#include "props/Rock.h"

#include "engine/core/GameObject.h"
#include "engine/data/Reflection.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/ParticleSystem.h"

engine::Rigidbody* Rock::Body() const {
    return GetComponent<engine::Rigidbody>();
}

void Rock::ReceiveAttack(engine::Rigidbody*, float, const DamageSource::Attribute&, engine::Collider*,
                         std::optional<engine::Vector3>) {
    if (hasBroken) return;
    engine::ParticleSystem* effect = breakEffect.Get();
    if (!effect) return;
    effect->transform()->SetPosition(transform()->Position());
    effect->Emit(1);
}

void Rock::LeaveLevel() {
    if (hasBroken) return;
    // Set before the event, so a listener sees HasBroken() as true and a nested LeaveLevel returns
    // at once.
    hasBroken = true;
    onComplete.Invoke();
}

void Rock::OnJointBreak(float) {
    onComplete.Invoke();
    hasBroken = true;
}

void Rock::Reflect(engine::TypeBuilder<Rock>& t) {
    t.Field("breakEffect", &Rock::breakEffect).Field("OnComplete", &Rock::onComplete);
}
