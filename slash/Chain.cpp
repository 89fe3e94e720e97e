#include "slash/Chain.h"

#include "engine/core/GameObject.h"
#include "engine/data/Reflection.h"
#include "engine/physics/Rigidbody.h"
#include "props/DamageSource.h"

void Chain::Reflect(engine::TypeBuilder<Chain>& t) {
    t.Field("rb", &Chain::rb)
        .Field("damageSource", &Chain::damageSource)
        .Method("HandleCollisionEnter", &Chain::HandleCollisionEnter);
}

engine::Rigidbody* Chain::Body() const {
    if (engine::Rigidbody* body = rb.Get()) return body;
    return GetComponent<engine::Rigidbody>();
}

DamageSource* Chain::GetDamageSource() const {
    if (DamageSource* source = damageSource.Get()) return source;
    return GetComponent<DamageSource>();
}

void Chain::Awake() {
    // A pooled rig is activated and swung in the same frame it is taken, before any Start runs, so
    // the references are settled here rather than on the first frame.
    if (!rb) rb = Body();
    if (!damageSource) damageSource = GetDamageSource();
    DamageSource* source = damageSource.Get();
    if (source && !source->selfBody) source->selfBody = rb;
}

void Chain::OnCollisionEnter(const engine::Collision& collision) {
    HandleCollisionEnter(collision);
}

void Chain::HandleCollisionEnter(const engine::Collision& collision) {
    // A source listening to its own object already has this collision.
    DamageSource* source = GetDamageSource();
    if (source && !(source->isSelfCollisionEvent && source->gameObject() == gameObject()))
        source->HandleCollisionEnter(collision);
    onLinkCollision.Invoke(collision);
}
