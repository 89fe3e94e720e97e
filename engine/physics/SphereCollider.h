// A sphere collider. The radius may change every frame (a growing blast wave); the world
// rebuilds the shape before the next step.
#pragma once

#include "engine/physics/Collider.h"

namespace engine {

class SphereCollider : public Collider {
public:
    const Vector3& Center() const { return center; }
    void SetCenter(const Vector3& value);
    float Radius() const { return radius; }
    void SetRadius(float value);

    ColliderShape Shape() const override;

    Vector3 center{0.0f};
    float radius = 0.5f;

    static void Reflect(TypeBuilder<SphereCollider>& t);
};

} // namespace engine
