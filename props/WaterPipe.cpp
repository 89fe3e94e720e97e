/*
 * Answers a hit by activating the objects that hold the leak effects; the attack's strength,
 * attribute and position play no part.
 */
#include "props/WaterPipe.h"

#include "engine/core/GameObject.h"
#include "engine/data/Reflection.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/ParticleSystem.h"

engine::Rigidbody* WaterPipe::Body() const {
    return GetComponent<engine::Rigidbody>();
}

void WaterPipe::ReceiveAttack(engine::Rigidbody*, float, const DamageSource::Attribute&, engine::Collider*,
                              std::optional<engine::Vector3>) {
    // Empty handles are skipped, and a later hit just repeats the activation.
    for (const auto& handle : breakEffects)
        if (engine::ParticleSystem* effect = handle.Get()) effect->gameObject()->SetActive(true);
}

void WaterPipe::Reflect(engine::TypeBuilder<WaterPipe>& t) {
    t.Field("breakEffects", &WaterPipe::breakEffects);
}
