/*
 * Wears a prop down hit by hit until it completes its level condition. An accepted hit starts a
 * routine that lowers both budgets, shows smoke, decides whether the prop is crushed and then
 * waits out the cool-down. ReceiveAttack turns hits away during that wait and after the break, and
 * LeaveLevel reaches the same final state without a hit.
 */
#include "props/CrushObject.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/data/Reflection.h"
#include "engine/render/ParticleSystem.h"
#include "props/PropsFormat.h"

void CrushObject::Start() {
    remainDamageHP = damageHP;
    remainHitCountHP = hitCountHP;
    hitLine.reserve(96);
    // The effects start inactive: sized now, their first play mid-level allocates nothing.
    if (engine::ParticleSystem* effect = breakEffect.Get()) effect->Reserve();
    for (const auto& handle : damageSmoke)
        if (engine::ParticleSystem* smoke = handle.Get()) smoke->Reserve();
}

void CrushObject::OnDisable() {
    // Deactivation ends the hit routine before its cool-down is over; do not stay deaf forever.
    isOnCooldown = false;
}

void CrushObject::ReceiveAttack(engine::Rigidbody*, float damage, const DamageSource::Attribute&,
                                engine::Collider*, std::optional<engine::Vector3>) {
    if (hasBroken || isOnCooldown) return;
    StartRoutine(Hit(damage));
}

engine::Routine CrushObject::Hit(float damage) {
    isOnCooldown = true;

    // Both budgets go down on every accepted hit; calcDamage and calcHitCount only choose which of
    // them are judged below.
    remainHitCountHP -= 1;
    remainDamageHP -= damage;

    hitLine.assign("Damage: ")
        .append(FormatNumber(damage))
        .append(", RemainDamageHP: ")
        .append(FormatNumber(remainDamageHP))
        .append(", RemainHitCountHP: ")
        .append(std::to_string(remainHitCountHP));
    engine::Log::Debug(hitLine);

    // The hit count is halved as an integer: with hitCountHP 5 the limit is 2, so smoke starts on
    // the third hit, when 5 has gone to 2. With damageHP 100 it starts at 50 left.
    if ((calcDamage && remainDamageHP <= damageHP * 0.5f) ||
        (calcHitCount && remainHitCountHP <= hitCountHP / 2))
        SwitchOnNextSmoke();

    if ((calcDamage && remainDamageHP <= 0) || (calcHitCount && remainHitCountHP <= 0)) {
        // Set before the event is raised, so a listener that hits the prop again or calls
        // LeaveLevel cannot complete it twice.
        hasBroken = true;
        if (engine::ParticleSystem* effect = breakEffect.Get()) effect->gameObject()->SetActive(true);
        onComplete.Invoke();
    }

    co_yield engine::WaitForSeconds(cooldownTime);

    isOnCooldown = false;
}

void CrushObject::LeaveLevel() {
    if (hasBroken) return;
    hasBroken = true;
    onComplete.Invoke();
}

// The active state of each smoke object is the record of how far the list has got; once all are
// on, further hits add none.
void CrushObject::SwitchOnNextSmoke() {
    for (const auto& handle : damageSmoke) {
        engine::ParticleSystem* smoke = handle.Get();
        if (!smoke || smoke->gameObject()->ActiveSelf()) continue;
        smoke->gameObject()->SetActive(true);
        return;
    }
}

void CrushObject::Reflect(engine::TypeBuilder<CrushObject>& t) {
    t.Field("damageHP", &CrushObject::damageHP)
        .Field("hitCountHP", &CrushObject::hitCountHP)
        .Field("calcDamage", &CrushObject::calcDamage)
        .Field("calcHitCount", &CrushObject::calcHitCount)
        .Field("breakEffect", &CrushObject::breakEffect)
        .Field("damageSmoke", &CrushObject::damageSmoke)
        .Field("OnComplete", &CrushObject::onComplete)
        .Field("cooldownTime", &CrushObject::cooldownTime);
}
