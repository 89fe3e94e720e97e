// A convex collider: the hull of a set of points in the object's local units (a mesh's
// vertices). Only convex hulls are simulated, as moving bodies need them.
#pragma once

#include "engine/physics/Collider.h"

#include <vector>

namespace engine {

class MeshCollider : public Collider {
public:
    const std::vector<Vector3>& Vertices() const { return vertices; }
    // The hull is built from these; duplicates and interior points are dropped.
    void SetVertices(std::vector<Vector3> value);
    bool Convex() const { return true; }

    ColliderShape Shape() const override;

    std::vector<Vector3> vertices;

    static void Reflect(TypeBuilder<MeshCollider>& t);
};

} // namespace engine
