/*
 * Moves one shared particle effect to each contact and fires it there.
 */
#include "props/Puddle.h"

#include "engine/core/GameObject.h"
#include "engine/data/Reflection.h"
#include "engine/physics/Collider.h"
#include "engine/render/ParticleSystem.h"

void Puddle::OnTriggerEnter(engine::Collider* other) {
    engine::ParticleSystem* splash = splashEffectTemplate.Get();
    if (!splash || !other) return;
    // The splash lands on the body's surface, at the point nearest the puddle's own position.
    splash->transform()->SetPosition(other->ClosestPoint(transform()->Position()));
    splash->Emit(1);
}

void Puddle::Reflect(engine::TypeBuilder<Puddle>& t) {
    t.Field("splashEffectTemplate", &Puddle::splashEffectTemplate);
}
