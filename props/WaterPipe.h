// A pipe that starts leaking when hit: its leak effects are switched on and stay on.
#pragma once

#include "engine/core/Component.h"
#include "framework/LevelContracts.h"
#include "props/DamageSource.h"

#include <vector>

namespace engine {
class ParticleSystem;
}

class WaterPipe : public engine::Component, public IReceiveAttack, public Corvane::IPhysical {
public:
    void ReceiveAttack(engine::Rigidbody* rigidbody, float damage, const DamageSource::Attribute& attribute,
                       engine::Collider* hitCollider, std::optional<engine::Vector3> hitPosition) override;

    engine::GameObject* sceneObject() const override { return gameObject(); }
    // The qualified call matters: a plain transform() would call this override again without end.
    engine::Transform* transform() const override { return Component::transform(); }
    // Looks the body up at each call instead of caching it.
    engine::Rigidbody* Body() const override;

    // A hit activates the objects that hold these effects, so one already active shows no change.
    std::vector<engine::Handle<engine::ParticleSystem>> breakEffects;

    static void Reflect(engine::TypeBuilder<WaterPipe>& t);
};
