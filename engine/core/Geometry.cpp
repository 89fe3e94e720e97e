// Bounds, ray and plane queries.
#include "engine/core/Geometry.h"

#include <algorithm>
#include <limits>

namespace engine {

Bounds Bounds::FromMinMax(const Vector3& min, const Vector3& max) {
    Bounds b;
    b.SetMinMax(min, max);
    return b;
}

// max must not be below min on any axis, or extents turn negative. Corners (0,0,0) and (4,2,2)
// give extents and center of (2,1,1).
void Bounds::SetMinMax(const Vector3& min, const Vector3& max) {
    extents = (max - min) * 0.5f;
    center = min + extents;
}

// A default box is a single point at the origin, so growing one keeps the origin inside as well.
void Bounds::Encapsulate(const Vector3& point) {
    SetMinMax(glm::min(Min(), point), glm::max(Max(), point));
}

void Bounds::Encapsulate(const Bounds& other) {
    Encapsulate(other.center - other.extents);
    Encapsulate(other.center + other.extents);
}

// Half the amount goes to each side: a size of 4 expanded by 2 becomes 6.
void Bounds::Expand(float amount) {
    extents += Vector3(amount * 0.5f);
}

void Bounds::Expand(const Vector3& amount) {
    extents += amount * 0.5f;
}

bool Bounds::Contains(const Vector3& point) const {
    Vector3 lo = Min();
    Vector3 hi = Max();
    return point.x >= lo.x && point.x <= hi.x && point.y >= lo.y && point.y <= hi.y && point.z >= lo.z &&
           point.z <= hi.z;
}

bool Bounds::Intersects(const Bounds& other) const {
    Vector3 lo = Min();
    Vector3 hi = Max();
    Vector3 otherLo = other.Min();
    Vector3 otherHi = other.Max();
    return lo.x <= otherHi.x && hi.x >= otherLo.x && lo.y <= otherHi.y && hi.y >= otherLo.y &&
           lo.z <= otherHi.z && hi.z >= otherLo.z;
}

bool Bounds::IntersectRay(const Ray& ray, float& distance) const {
    // Slab test: intersect the ray's parameter range with each axis' entry and exit.
    Vector3 lo = Min();
    Vector3 hi = Max();
    // Starting at 0 leaves out whatever lies behind the origin and yields distance 0 from inside
    // the box.
    float tNear = 0.0f;
    float tFar = std::numeric_limits<float>::infinity();
    for (int axis = 0; axis < 3; ++axis) {
        float o = ray.origin[axis];
        float d = ray.direction[axis];
        // A ray parallel to this slab stays inside or outside it for its whole length, and
        // dividing would give 0 / 0 for an origin on a face.
        if (d == 0.0f) {
            if (o < lo[axis] || o > hi[axis]) {
                distance = 0.0f;
                return false;
            }
            continue;
        }
        float t0 = (lo[axis] - o) / d;
        float t1 = (hi[axis] - o) / d;
        // A ray running towards the negative side meets the high face first.
        if (t0 > t1) std::swap(t0, t1);
        tNear = std::max(tNear, t0);
        tFar = std::min(tFar, t1);
        if (tNear > tFar) {
            distance = 0.0f;
            return false;
        }
    }
    distance = tNear;
    return true;
}

bool Bounds::IntersectRay(const Ray& ray) const {
    float distance;
    return IntersectRay(ray, distance);
}

Vector3 Bounds::ClosestPoint(const Vector3& point) const {
    return glm::clamp(point, Min(), Max());
}

float Bounds::SqrDistance(const Vector3& point) const {
    return Vec3::SqrMagnitude(ClosestPoint(point) - point);
}

// normal is declared before distance, so it is already unit length when the dot product reads it.
Plane::Plane(const Vector3& inNormal, const Vector3& inPoint)
    : normal(Vec3::Normalized(inNormal)), distance(-Vec3::Dot(normal, inPoint)) {}

// d is stored as given and not rescaled with the normal, so it must be measured along the unit
// normal.
Plane::Plane(const Vector3& inNormal, float d) : normal(Vec3::Normalized(inNormal)), distance(d) {}

Plane::Plane(const Vector3& a, const Vector3& b, const Vector3& c)
    : normal(Vec3::Normalized(Vec3::Cross(b - a, c - a))), distance(-Vec3::Dot(normal, a)) {}

// Points exactly on the plane count with the negative side, in line with GetSide.
bool Plane::SameSide(const Vector3& a, const Vector3& b) const {
    float da = GetDistanceToPoint(a);
    float db = GetDistanceToPoint(b);
    return (da > 0.0f && db > 0.0f) || (da <= 0.0f && db <= 0.0f);
}

Vector3 Plane::ClosestPointOnPlane(const Vector3& point) const {
    return point - normal * GetDistanceToPoint(point);
}

bool Plane::Raycast(const Ray& ray, float& enter) const {
    float along = Vec3::Dot(ray.direction, normal);
    // Solves Dot(normal, origin + direction * enter) + distance == 0. For normal (0,1,0), distance
    // 0, an origin at height 5 and direction (0,-1,0), enter is -5 / -1 = 5.
    float toPlane = -Vec3::Dot(ray.origin, normal) - distance;
    if (Mathf::Approximately(along, 0.0f)) {
        enter = 0.0f;
        return false;
    }
    enter = toPlane / along;
    return enter > 0.0f;
}

} // namespace engine
