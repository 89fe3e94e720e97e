// Base of the collision shapes. A collider belongs to the nearest Rigidbody on its object or
// above it and becomes part of that body's shape; without one it is static. Triggers report
// overlaps and never push.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Geometry.h"
#include "engine/physics/PhysicsTypes.h"

#include <vector>

namespace engine {

struct PhysicsColliderEntry;

// What the world needs to build a shape; sizes are in the collider's local units.
struct ColliderShape {
    enum Kind { Box, Sphere, Capsule, ConvexMesh } kind = Box;
    Vector3 center{0.0f};
    Vector3 size{1.0f};
    float radius = 0.5f;
    float height = 2.0f;
    // 0 = x, 1 = y, 2 = z.
    int direction = 1;
    const std::vector<Vector3>* points = nullptr;
};

class Collider : public Component {
public:
    bool IsTrigger() const { return isTrigger; }
    void SetIsTrigger(bool value);
    // The body this collider is part of; null for a static collider.
    Rigidbody* AttachedRigidbody() const;
    // World-space box around the collider as the simulation sees it.
    Bounds GetBounds() const;
    // The point on or in the collider nearest to `position`; `position` itself when inside.
    Vector3 ClosestPoint(const Vector3& position) const;
    float Friction() const { return friction; }
    void SetFriction(float value);
    float Bounciness() const { return bounciness; }
    void SetBounciness(float value);

    virtual ColliderShape Shape() const = 0;

    void OnEnable() override;
    void OnDisable() override;

    bool isTrigger = false;
    float friction = 0.6f;
    float bounciness = 0.0f;

    static void Reflect(TypeBuilder<Collider>& t);

protected:
    // Tells the world to rebuild the shape before the next step.
    void ShapeChanged();

private:
    friend class PhysicsWorld;
    PhysicsLink<PhysicsColliderEntry> entry_;
};

} // namespace engine
