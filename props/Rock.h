// A rock held by a joint: hits show its break effect until the joint gives way, and the break
// counts toward level completion.
#pragma once

#include "engine/core/Component.h"
#include "engine/data/Event.h"
#include "framework/LevelContracts.h"
#include "props/DamageSource.h"
#include "props/LevelBounds.h"

namespace engine {
class ParticleSystem;
}

class Rock : public engine::Component,
             public IReceiveAttack,
             public Corvane::ILevelCompleteCondition,
             public Corvane::IPhysical,
             public ILevelBoundsTarget {
public:
    void ReceiveAttack(engine::Rigidbody* rigidbody, float damage, const DamageSource::Attribute& attribute,
                       engine::Collider* hitCollider, std::optional<engine::Vector3> hitPosition) override;
    // Raised at every joint break on the rock's object.
    engine::Event<>& OnComplete() override { return onComplete; }
    bool HasBroken() const { return hasBroken; }
    // Knocked out of the level before its joint gave way: counts as broken.
    void LeaveLevel() override;

    engine::GameObject* sceneObject() const override { return gameObject(); }
    engine::Transform* transform() const override { return Component::transform(); }
    engine::Rigidbody* Body() const override;

    engine::Handle<engine::ParticleSystem> breakEffect;
    engine::Event<> onComplete;

    static void Reflect(engine::TypeBuilder<Rock>& t);

    void OnJointBreak(float breakForce) override;

private:
    bool hasBroken = false;
};
