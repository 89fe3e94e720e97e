// Axis-aligned boxes, rays and planes for queries, culling and picking (the slash system casts
// camera rays onto planes).
#pragma once

#include "engine/core/Math.h"

namespace engine {

struct Ray {
    Vector3 origin{0.0f};
    // Always unit length (or zero when built from a zero direction).
    Vector3 direction{0.0f, 0.0f, 1.0f};

    Ray() = default;
    Ray(const Vector3& origin, const Vector3& direction)
        : origin(origin), direction(Vec3::Normalized(direction)) {}

    Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};

// Axis-aligned box stored as its center and half size.
struct Bounds {
    Vector3 center{0.0f};
    Vector3 extents{0.0f};

    Bounds() = default;
    // Built from the full size, as box colliders and renderers describe themselves.
    Bounds(const Vector3& center, const Vector3& size) : center(center), extents(size * 0.5f) {}
    static Bounds FromMinMax(const Vector3& min, const Vector3& max);

    Vector3 Size() const { return extents * 2.0f; }
    void SetSize(const Vector3& size) { extents = size * 0.5f; }
    Vector3 Min() const { return center - extents; }
    Vector3 Max() const { return center + extents; }
    void SetMinMax(const Vector3& min, const Vector3& max);

    // Grows the box just enough to hold the point or the other box.
    void Encapsulate(const Vector3& point);
    void Encapsulate(const Bounds& other);
    // Grows the size (not the extents) by amount on every axis.
    void Expand(float amount);
    void Expand(const Vector3& amount);

    // Points on the surface count as inside; touching boxes intersect.
    bool Contains(const Vector3& point) const;
    bool Intersects(const Bounds& other) const;
    // Distance along the ray to the first point of the box, 0 when the origin is inside.
    bool IntersectRay(const Ray& ray, float& distance) const;
    bool IntersectRay(const Ray& ray) const;
    // The point itself when inside, else the nearest point on the surface.
    Vector3 ClosestPoint(const Vector3& point) const;
    float SqrDistance(const Vector3& point) const;

    bool operator==(const Bounds&) const = default;
};

// The points p with Dot(normal, p) + distance == 0.
struct Plane {
    Vector3 normal{0.0f, 1.0f, 0.0f};
    float distance = 0.0f;

    Plane() = default;
    Plane(const Vector3& inNormal, const Vector3& inPoint);
    Plane(const Vector3& inNormal, float d);
    // The plane through three points, facing the side from which they run counter-clockwise.
    Plane(const Vector3& a, const Vector3& b, const Vector3& c);

    // Signed: positive on the side the normal points to.
    float GetDistanceToPoint(const Vector3& point) const { return Vec3::Dot(normal, point) + distance; }
    bool GetSide(const Vector3& point) const { return GetDistanceToPoint(point) > 0.0f; }
    bool SameSide(const Vector3& a, const Vector3& b) const;
    Vector3 ClosestPointOnPlane(const Vector3& point) const;
    Plane Flipped() const { return Plane(-normal, -distance); }
    // enter is the distance along the ray to the plane, negative when the plane lies behind the
    // origin; it is 0 and the result false when the ray runs parallel. True only for enter > 0.
    bool Raycast(const Ray& ray, float& enter) const;
};

} // namespace engine
