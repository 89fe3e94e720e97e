// A cannon: each particle of the shot effect relayed to it sets off a blast where it lands; every
// body in the blast radius is damaged by distance and pushed.
#pragma once

#include "engine/core/Component.h"
#include "engine/physics/Physics.h"
#include "presentation/ParticleEvent.h"
#include "props/Bomb.h"
#include "props/DamageSource.h"

#include <array>
#include <vector>

namespace engine {
class ParticleSystem;
}

class Cannon : public engine::Component {
public:
    static constexpr int MAX_COLLIDERS = 32;

    // Connected to the shot's particle-collision relay by the level data.
    void HandleParticleCollision(const ParticleEvent::Data& data);
    void Emit(const engine::Vector3& point);
    void HandleTriggerEnter(const engine::Vector3& point, engine::Collider* other);
    void DealingDamage(engine::Rigidbody* rigidbody, float distance, engine::Collider* hitCollider,
                       std::optional<engine::Vector3> hitPoint);

    Cannon() = default;
    // A copy takes the settings and a buffer of its own.
    Cannon(const Cannon& other);

    // Moved to each blast point.
    engine::Handle<engine::ParticleSystem> ps;
    float force = 10;
    float radius = 10;
    uint32_t layerMask = engine::Physics::ALL_LAYERS;
    DamageSource::Attribute attribute;
    // Reused by every blast; a blast handles at most MAX_COLLIDERS colliders.
    std::array<engine::Collider*, MAX_COLLIDERS> colliders{};

    static void Reflect(engine::TypeBuilder<Cannon>& t);

    void OnDestroy() override;

private:
    BlastEffectParts effectScratch;
};
