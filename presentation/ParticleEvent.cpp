/*
 * Turns one collision notification into one hitEvent invocation per collision record. Start looks
 * up the particle system on the same object, and each notification then asks it for the records
 * against the struck object.
 */
#include "presentation/ParticleEvent.h"

#include "engine/core/GameObject.h"
#include "engine/data/Reflection.h"
#include "engine/render/ParticleSystem.h"

using namespace engine;

// Defined here, as is the destructor, because the header only forward-declares the record type
// that the events vector must be able to destroy.
ParticleEvent::ParticleEvent() = default;
ParticleEvent::ParticleEvent(const ParticleEvent& other) : Component(other), hitEvent(other.hitEvent) {}
ParticleEvent::~ParticleEvent() = default;

void ParticleEvent::Start() {
    ps.Reset(GetComponent<ParticleSystem>());
}

void ParticleEvent::OnParticleCollision(GameObject* other) {
    ParticleSystem* system = ps.Get();
    if (!system || !other) return;
    system->GetCollisionEvents(other, events);
    for (const ParticleCollisionEvent& e : events)
        hitEvent.Invoke(Data{other->Name(), other->Layer(), e.intersection, e.normal, e.velocity});
}

void ParticleEvent::OnDestroy() {
    events.clear();
    hitEvent.RemoveAllListeners();
}

void ParticleEvent::Reflect(engine::TypeBuilder<ParticleEvent>& t) {
    t.Field("hitEvent", &ParticleEvent::hitEvent);
}
