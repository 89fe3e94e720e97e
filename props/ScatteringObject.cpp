/*
 * On a chain collision, emits the break effect and pushes the listed bodies away from the core
 * with one explosion impulse each. The effect needs no core, but the pieces get no push without
 * one.
 */
#include "props/ScatteringObject.h"

#include "engine/core/GameObject.h"
#include "engine/data/Reflection.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/ParticleSystem.h"
#include "props/ChainLayer.h"

void ScatteringObject::HandleCollisionEnter(const engine::Collision& collision) {
    if (!IsChainCollision(collision)) return;
    if (engine::ParticleSystem* effect = breakEffect.Get()) effect->Emit(1);
    const engine::Rigidbody* core = _core.Get();
    if (!core) return;
    // Read once before the loop, so the pieces are pushed from the same centre even if the core is
    // itself in the list.
    const engine::Vector3 centre = core->transform()->Position();
    for (const auto& handle : _rigidbodies)
        if (engine::Rigidbody* piece = handle.Get())
            piece->AddExplosionForce(_force, centre, _radius, 0.0f, engine::ForceMode::Impulse);
}

void ScatteringObject::Reflect(engine::TypeBuilder<ScatteringObject>& t) {
    t.Field("_core", &ScatteringObject::_core)
        .Field("breakEffect", &ScatteringObject::breakEffect)
        .Field("_rigidbodies", &ScatteringObject::_rigidbodies)
        .Field("_radius", &ScatteringObject::_radius)
        .Field("_force", &ScatteringObject::_force)
        .Method("HandleCollisionEnter", &ScatteringObject::HandleCollisionEnter);
}
