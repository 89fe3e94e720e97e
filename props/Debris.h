// A prop that bursts when hit and knocks the characters standing on it over into ragdolls.
#pragma once

#include "engine/core/Component.h"
#include "framework/LevelContracts.h"
#include "props/DamageSource.h"

#include <functional>
#include <vector>

namespace engine {
class ParticleSystem;
}

class Debris : public engine::Component, public IReceiveAttack, public Corvane::IPhysical {
public:
    // Turns one listed character into a ragdoll; the characters module installs it, since the
    // props cannot see that type. `littleForce` is always set from here.
    using RagdollSwitch = std::function<void(engine::Component* ragdoll, bool littleForce)>;
    static void SetRagdollSwitch(RagdollSwitch ragdollSwitch);

    void ReceiveAttack(engine::Rigidbody* rigidbody, float damage, const DamageSource::Attribute& attribute,
                       engine::Collider* hitCollider, std::optional<engine::Vector3> hitPosition) override;

    engine::GameObject* sceneObject() const override { return gameObject(); }
    engine::Transform* transform() const override { return Component::transform(); }
    engine::Rigidbody* Body() const override;

    // Emits one particle at the debris on every hit.
    engine::Handle<engine::ParticleSystem> breakEffect;
    // The fragile ragdolls that fall when the debris is hit.
    std::vector<engine::Handle<engine::Component>> landingRagdoll;

    static void Reflect(engine::TypeBuilder<Debris>& t);
};
