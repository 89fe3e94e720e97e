// One link of the slash man's chain: its body, its damage source, and a re-broadcast of the
// collisions it begins so the chain system can add the impact feedback.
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

class DamageSource;

class Chain : public engine::Component, public Corvane::IPhysical {
public:
    engine::GameObject* sceneObject() const override { return gameObject(); }
    engine::Transform* transform() const override { return Component::transform(); }
    // The link's own body unless one was set; resolved on first use, so a link that has never run
    // a frame (a freshly pooled rig) still has it.
    engine::Rigidbody* Body() const override;
    DamageSource* GetDamageSource() const;
    engine::Event<const engine::Collision&>& OnLinkCollision() { return onLinkCollision; }

    // Hands the collision to the link's damage source, then fires OnLinkCollision.
    void HandleCollisionEnter(const engine::Collision& collision);

    engine::Handle<engine::Rigidbody> rb;
    engine::Handle<DamageSource> damageSource;

    static void Reflect(engine::TypeBuilder<Chain>& t);

    void Awake() override;
    void OnCollisionEnter(const engine::Collision& collision) override;

private:
    engine::Event<const engine::Collision&> onLinkCollision;
};
