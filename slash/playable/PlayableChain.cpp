#include "slash/playable/PlayableChain.h"

#include "engine/core/GameObject.h"
#include "engine/data/Reflection.h"
#include "engine/physics/Rigidbody.h"
#include "presentation/CollisionEvent.h"
#include "props/DamageSource.h"

void PlayableChain::Reflect(engine::TypeBuilder<PlayableChain>& t) {
    t.Field("rb", &PlayableChain::rb)
        .Field("damageSource", &PlayableChain::damageSource)
        .Field("collisionEvent", &PlayableChain::collisionEvent)
        .Method("HandleCollisionEnter", &PlayableChain::HandleCollisionEnter);
}

engine::Rigidbody* PlayableChain::Body() const {
    if (engine::Rigidbody* body = rb.Get()) return body;
    return GetComponent<engine::Rigidbody>();
}

DamageSource* PlayableChain::GetDamageSource() const {
    if (DamageSource* source = damageSource.Get()) return source;
    return GetComponent<DamageSource>();
}

void PlayableChain::Awake() {
    // A pooled rig is taken and swung in one frame, before any Start, so the wiring is done on
    // waking rather than at the first update.
    if (!rb) rb = Body();
    if (!damageSource) damageSource = GetDamageSource();
    if (!collisionEvent) collisionEvent = GetComponent<CollisionEvent>();
    DamageSource* source = damageSource.Get();
    if (source && !source->selfBody) source->selfBody = rb;
    CollisionEvent* relay = collisionEvent.Get();
    if (!relay) return;
    engine::Handle<PlayableChain> self(this);
    relay->EnterEvent().AddListener([self](const engine::Collision& collision) {
        if (PlayableChain* link = self.Get()) link->HandleCollisionEnter(collision);
    });
    // A source that listens to its own object already has the collision; a second delivery would
    // double every hit.
    if (source && !(source->isSelfCollisionEvent && source->gameObject() == relay->gameObject())) {
        engine::Handle<DamageSource> target(source);
        relay->EnterEvent().AddListener([target](const engine::Collision& collision) {
            if (DamageSource* s = target.Get()) s->HandleCollisionEnter(collision);
        });
    }
}

void PlayableChain::HandleCollisionEnter(const engine::Collision& collision) {
    onLinkCollision.Invoke(collision);
}
