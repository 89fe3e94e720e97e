// One link of the playable's chain: its body, its damage source and its collision relay. The relay
// hands every collision the link begins to the damage source and to the link, which passes it on
// to its chain system for the impact effects.
#pragma once

#include "engine/core/Component.h"
#include "engine/data/Event.h"
#include "framework/LevelContracts.h"

namespace engine {
class Rigidbody;
struct Collision;
template <class T>
class TypeBuilder;
} // namespace engine

class CollisionEvent;
class DamageSource;

class PlayableChain : public engine::Component, public Corvane::IPhysical {
public:
    engine::GameObject* sceneObject() const override { return gameObject(); }
    engine::Transform* transform() const override { return Component::transform(); }
    // The link's own body unless one was set.
    engine::Rigidbody* Body() const override;
    DamageSource* GetDamageSource() const;
    engine::Event<const engine::Collision&>& OnLinkCollision() { return onLinkCollision; }

    void HandleCollisionEnter(const engine::Collision& collision);

    engine::Handle<engine::Rigidbody> rb;
    engine::Handle<DamageSource> damageSource;
    // The link's own relay unless one was set.
    engine::Handle<CollisionEvent> collisionEvent;

    static void Reflect(engine::TypeBuilder<PlayableChain>& t);

    void Awake() override;

private:
    engine::Event<const engine::Collision&> onLinkCollision;
};
