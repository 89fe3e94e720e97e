/*
 * Connects collider components to the physics world and answers geometry queries on them. Enabling
 * a collider adds it to its scene's PhysicsWorld and disabling removes it; in between, setters
 * store a value and call ShapeChanged, which notifies the world if the collider has an entry
 * there. Each subclass describes itself through Shape. GetBounds and ClosestPoint read the Bullet
 * shape and pose from the entry instead, after flushing pending changes.
 */
#include "engine/physics/Collider.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/data/Reflection.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/MeshCollider.h"
#include "engine/physics/PhysicsInternal.h"
#include "engine/physics/SphereCollider.h"

#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

constexpr ValueRange AXIS_INDEX{0.0f, 2.0f, false, "must be 0, 1 or 2"};

// Null for a component without an object; the callers that may meet a missing world test for it.
PhysicsWorld* WorldOf(const Component* c) {
    return c->gameObject() ? PhysicsWorld::Get(c->gameObject()->GetScene()) : nullptr;
}

// Where the collider's shape sits in the world as the simulation has it.
bool ShapePose(const PhysicsColliderEntry* e, btTransform& out) {
    if (!e || !e->shape) return false;
    if (e->body && !e->trigger) {
        // A body outside the world has no pose to offer, so the queries use their fallbacks.
        if (!e->body->inWorld) return false;
        const btTransform& w = e->body->rb->getWorldTransform();
        // Bullet places a body by its centre of mass. Stepping back by the rotated com gives the
        // body's own origin, and local then places the shape on it: unrotated at (0, 2, 0) with
        // com (0, 0.5, 0), the origin is (0, 1.5, 0).
        out = btTransform(w.getBasis(), w.getOrigin() - w.getBasis() * e->body->com) * e->local;
        return true;
    }
    // Triggers and colliders without a body are placed by a collision object of their own.
    if (!e->object) return false;
    out = e->object->getWorldTransform();
    return true;
}

} // namespace

void Collider::SetIsTrigger(bool value) {
    isTrigger = value;
}

void Collider::SetFriction(float value) {
    friction = std::max(value, 0.0f);
    ShapeChanged();
}

void Collider::SetBounciness(float value) {
    bounciness = std::clamp(value, 0.0f, 1.0f);
    ShapeChanged();
}

// Null while the collider has no entry, and also when its entry has no body.
Rigidbody* Collider::AttachedRigidbody() const {
    if (entry_) return entry_->body ? entry_->body->component : nullptr;
    return nullptr;
}

Bounds Collider::GetBounds() const {
    if (entry_) WorldOf(this)->FlushPending();
    btTransform pose;
    // Without a pose the result is a zero-size box at the shape's centre, not an empty or invalid
    // one.
    if (!ShapePose(entry_.ptr, pose))
        return Bounds(transform()->TransformPoint(Shape().center), Vector3(0.0f));
    btVector3 lo, hi;
    entry_->shape->getAabb(pose, lo, hi);
    return Bounds::FromMinMax(FromBt(lo), FromBt(hi));
}

// A point inside the shape comes back unchanged, and so does any point when the shape has no pose.
Vector3 Collider::ClosestPoint(const Vector3& position) const {
    if (entry_) WorldOf(this)->FlushPending();
    btTransform pose;
    if (!ShapePose(entry_.ptr, pose)) return position;
    const btCollisionShape* shape = entry_->shape.get();
    // Box, sphere and capsule are solved in the shape's own space. The pose only turns and moves,
    // so the nearest point there is also the nearest in the world.
    btVector3 q = pose.invXform(ToBt(position));
    btVector3 local = q;
    switch (shape->getShapeType()) {
    case BOX_SHAPE_PROXYTYPE: {
        // Clamping each axis gives the nearest point of a box: half extents (1, 1, 1) and q (3,
        // 0.5, -2) give (1, 0.5, -1).
        btVector3 h = static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin();
        local.setValue(std::clamp(q.x(), -h.x(), h.x()), std::clamp(q.y(), -h.y(), h.y()),
                       std::clamp(q.z(), -h.z(), h.z()));
        break;
    }
    case SPHERE_SHAPE_PROXYTYPE: {
        float r = static_cast<const btSphereShape*>(shape)->getRadius();
        // A point at the centre never passes this test, so a zero vector is never normalized.
        if (q.length2() > r * r) local = q.normalized() * r;
        break;
    }
    case CAPSULE_SHAPE_PROXYTYPE: {
        auto* capsule = static_cast<const btCapsuleShape*>(shape);
        int up = capsule->getUpAxis();
        float half = capsule->getHalfHeight(), r = capsule->getRadius();
        btVector3 axis(0, 0, 0);
        axis[up] = 1;
        // Nearest point on the segment between the cap centres; from there it is the sphere case.
        // With up = 1, half = 0.5 and r = 0.5, q (0, 3, 0) gives onAxis (0, 0.5, 0) and the result
        // (0, 1, 0).
        btVector3 onAxis = axis * std::clamp(q[up], -half, half);
        btVector3 d = q - onAxis;
        if (d.length2() > r * r) local = onAxis + d.normalized() * r;
        break;
    }
    default: {
        // Convex hull: the distance between the hull and the point as a zero-size sphere.
        btSphereShape point(0);
        btVoronoiSimplexSolver simplex;
        btGjkEpaPenetrationDepthSolver epa;
        // The cast holds only for convex shapes, so a concave shape type would need a case of its
        // own above.
        btGjkPairDetector gjk(static_cast<const btConvexShape*>(shape), &point, &simplex, &epa);
        btGjkPairDetector::ClosestPointInput input;
        // Both transforms are in world space, so the result is too and is returned without going
        // through pose.
        input.m_transformA = pose;
        input.m_transformB = btTransform(btQuaternion::getIdentity(), ToBt(position));
        btPointCollector result;
        gjk.getClosestPoints(input, result, nullptr);
        // A distance of zero or less means the point touches the hull or lies in it, so it is its
        // own closest point, as for the other shapes.
        if (!result.m_hasResult || result.m_distance <= 0) return position;
        // The collector holds the point on B and the normal from A to B.
        return FromBt(result.m_pointInWorld + result.m_normalOnBInWorld * result.m_distance);
    }
    }
    return FromBt(pose(local));
}

// Without an entry there is nothing to update, so setters on a disabled or not yet added collider
// just store their value.
void Collider::ShapeChanged() {
    if (entry_)
        if (PhysicsWorld* w = WorldOf(this)) w->ColliderChanged(this);
}

void Collider::OnEnable() {
    if (PhysicsWorld* w = WorldOf(this)) w->AddCollider(this);
}

void Collider::OnDisable() {
    if (PhysicsWorld* w = WorldOf(this)) w->RemoveCollider(this);
}

void Collider::Reflect(TypeBuilder<Collider>& t) {
    // Fields are bound to the members, not the setters, so writing one through reflection neither
    // clamps it nor calls ShapeChanged.
    t.Field("isTrigger", &Collider::isTrigger)
        .Field("friction", &Collider::friction, NOT_NEGATIVE)
        .Field("bounciness", &Collider::bounciness, UNIT_INTERVAL)
        .Method("SetIsTrigger", &Collider::SetIsTrigger);
}

void BoxCollider::SetCenter(const Vector3& value) {
    center = value;
    ShapeChanged();
}

void BoxCollider::SetSize(const Vector3& value) {
    size = value;
    ShapeChanged();
}

ColliderShape BoxCollider::Shape() const {
    ColliderShape s;
    s.kind = ColliderShape::Box;
    s.center = center;
    s.size = size;
    return s;
}

void BoxCollider::Reflect(TypeBuilder<BoxCollider>& t) {
    t.Base<Collider>().Field("center", &BoxCollider::center).Field("size", &BoxCollider::size, NOT_NEGATIVE);
}

void SphereCollider::SetCenter(const Vector3& value) {
    center = value;
    ShapeChanged();
}

void SphereCollider::SetRadius(float value) {
    // An unchanged value returns early, so setting the same radius every frame doesn't notify the
    // world each time.
    if (value == radius) return;
    radius = value;
    ShapeChanged();
}

ColliderShape SphereCollider::Shape() const {
    ColliderShape s;
    s.kind = ColliderShape::Sphere;
    s.center = center;
    s.radius = radius;
    return s;
}

void SphereCollider::Reflect(TypeBuilder<SphereCollider>& t) {
    t.Base<Collider>()
        .Field("center", &SphereCollider::center)
        .Field("radius", &SphereCollider::radius, NOT_NEGATIVE);
}

void CapsuleCollider::SetCenter(const Vector3& value) {
    center = value;
    ShapeChanged();
}

void CapsuleCollider::SetRadius(float value) {
    if (value == radius) return;
    radius = value;
    ShapeChanged();
}

void CapsuleCollider::SetHeight(float value) {
    if (value == height) return;
    height = value;
    ShapeChanged();
}

void CapsuleCollider::SetDirection(int value) {
    // Refused rather than clamped: the old direction stays and the warning names the object.
    if (value < 0 || value > 2) {
        Log::Warning("CapsuleCollider on " + Name() + ": direction must be 0, 1 or 2, got " +
                     std::to_string(value));
        return;
    }
    direction = value;
    ShapeChanged();
}

ColliderShape CapsuleCollider::Shape() const {
    ColliderShape s;
    s.kind = ColliderShape::Capsule;
    s.center = center;
    s.radius = radius;
    s.height = height;
    s.direction = direction;
    return s;
}

void CapsuleCollider::Reflect(TypeBuilder<CapsuleCollider>& t) {
    t.Base<Collider>()
        .Field("center", &CapsuleCollider::center)
        .Field("radius", &CapsuleCollider::radius, NOT_NEGATIVE)
        .Field("height", &CapsuleCollider::height, NOT_NEGATIVE)
        .Field("direction", &CapsuleCollider::direction, AXIS_INDEX);
}

void MeshCollider::SetVertices(std::vector<Vector3> value) {
    vertices = std::move(value);
    ShapeChanged();
}

ColliderShape MeshCollider::Shape() const {
    ColliderShape s;
    s.kind = ColliderShape::ConvexMesh;
    // Points at the collider's own list instead of copying it, so the returned shape must not
    // outlive the collider or be used after SetVertices.
    s.points = &vertices;
    return s;
}

void MeshCollider::Reflect(TypeBuilder<MeshCollider>& t) {
    t.Base<Collider>().Field("vertices", &MeshCollider::vertices);
}

} // namespace engine
