/*
 * Answers any hit, whatever its damage, with one particle and a fall for each listed character.
 * The fall goes through a function shared by all debris, which has to be installed first; without
 * it only the particle appears.
 */
#include "props/Debris.h"

#include "engine/core/GameObject.h"
#include "engine/data/Reflection.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/ParticleSystem.h"

namespace {
// A local static is built on first use, so the function can be installed even during static
// initialization.
Debris::RagdollSwitch& Switch() {
    static Debris::RagdollSwitch instance;
    return instance;
}
} // namespace

void Debris::SetRagdollSwitch(RagdollSwitch ragdollSwitch) {
    Switch() = std::move(ragdollSwitch);
}

engine::Rigidbody* Debris::Body() const {
    return GetComponent<engine::Rigidbody>();
}

void Debris::ReceiveAttack(engine::Rigidbody*, float, const DamageSource::Attribute&, engine::Collider*,
                           std::optional<engine::Vector3>) {
    if (engine::ParticleSystem* effect = breakEffect.Get()) {
        // The effect is moved first, so that the particle is emitted from the debris's current
        // position.
        effect->transform()->SetPosition(transform()->Position());
        effect->Emit(1);
    }
    const RagdollSwitch& toRagdoll = Switch();
    if (!toRagdoll) return;
    for (const auto& handle : landingRagdoll)
        if (engine::Component* ragdoll = handle.Get()) toRagdoll(ragdoll, true);
}

void Debris::Reflect(engine::TypeBuilder<Debris>& t) {
    t.Field("breakEffect", &Debris::breakEffect).Field("landingRagdoll", &Debris::landingRagdoll);
}
