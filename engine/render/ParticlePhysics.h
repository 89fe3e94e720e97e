// Connects particle collisions to the physics world's queries. Header-only so that the render
// library need not link physics: a program that links both calls InstallParticlePhysics() once.
#pragma once

#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/render/ParticleSystem.h"

namespace engine {

class PhysicsParticleWorld final : public ParticlePhysicsWorld {
public:
    Vector3 Gravity() const override { return Physics::Gravity(); }
    bool SphereCast(const Vector3& origin, float radius, const Vector3& direction, float maxDistance,
                    uint32_t layerMask, ParticleCollisionHit& hit) const override {
        RaycastHit h;
        // Particles pass through triggers.
        if (!Physics::SphereCast(origin, radius, direction, h, maxDistance, layerMask,
                                 QueryTriggerInteraction::Ignore))
            return false;
        hit.point = h.point;
        hit.normal = h.normal;
        hit.distance = h.distance;
        hit.collider = h.collider;
        hit.gameObject = h.collider ? h.collider->gameObject() : nullptr;
        return true;
    }
};

inline void InstallParticlePhysics() {
    static PhysicsParticleWorld world;
    ParticleSystem::SetPhysicsWorld(&world);
}

} // namespace engine
