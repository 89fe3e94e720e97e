// Ray, sphere-cast and sphere-overlap queries against the world.
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorldImpl.h"

#include <algorithm>

namespace engine {
namespace {

// Keeps the nearest collider that passes the layer and trigger filters, along with Bullet's own
// closest-hit data.
struct RayCallback : btCollisionWorld::ClosestRayResultCallback {
    uint32_t mask;
    bool triggers;
    PhysicsColliderEntry* entry = nullptr;
    RayCallback(const btVector3& from, const btVector3& to, uint32_t m, bool t)
        : ClosestRayResultCallback(from, to), mask(m), triggers(t) {}
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        // For a compound shape Bullet passes the child index in this field; ColliderOf uses it to
        // tell a body's colliders apart. Without shape info it is -1.
        int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        PhysicsColliderEntry* e = ColliderOf(r.m_collisionObject, child);
        // Returning the present fraction unchanged rejects the hit, so the ray goes on to what
        // lies behind it. Layer 3 passes a mask of 8, since (8 >> 3) & 1 is 1.
        if (!e || (e->trigger && !triggers) || !((mask >> e->layer) & 1u)) return m_closestHitFraction;
        entry = e;
        return ClosestRayResultCallback::addSingleResult(r, normalInWorldSpace);
    }
};

// Works like RayCallback for a moving shape, and also passes over colliders marked with this
// query's stamp. The stamps must cover every slot before the sweep starts.
struct SweepCallback : btCollisionWorld::ClosestConvexResultCallback {
    uint32_t mask;
    bool triggers;
    uint32_t stamp;
    const std::vector<uint32_t>* stamps;
    PhysicsColliderEntry* entry = nullptr;
    SweepCallback(const btVector3& from, const btVector3& to, uint32_t m, bool t, uint32_t s,
                  const std::vector<uint32_t>* st)
        : ClosestConvexResultCallback(from, to), mask(m), triggers(t), stamp(s), stamps(st) {}
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
        int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        PhysicsColliderEntry* e = ColliderOf(r.m_hitCollisionObject, child);
        if (!e || (e->trigger && !triggers) || !((mask >> e->layer) & 1u)) return m_closestHitFraction;
        if ((*stamps)[e->slot] == stamp) return m_closestHitFraction;
        entry = e;
        return ClosestConvexResultCallback::addSingleResult(r, normalInWorldSpace);
    }
};

// Collects colliders touching the query object, each once (marked with the query's stamp).
struct OverlapCallback : btCollisionWorld::ContactResultCallback {
    const btCollisionObject* query;
    uint32_t mask;
    bool triggers;
    uint32_t stamp;
    std::vector<uint32_t>* stamps;
    std::span<Collider*> out;
    int count = 0;
    bool collect = true;
    OverlapCallback(const btCollisionObject* q, uint32_t m, bool t, uint32_t s, std::vector<uint32_t>* st,
                    std::span<Collider*> o)
        : query(q), mask(m), triggers(t), stamp(s), stamps(st), out(o) {}
    // Runs once per contact point, so one collider can turn up many times. The returned value
    // carries no meaning for this test.
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                             const btCollisionObjectWrapper* w1, int, int index1) override {
        // Bullet also reports points that are still slightly apart; only touching or nearly
        // touching ones count.
        if (cp.getDistance() > 1e-4f) return 0;
        // Bullet may pass the probe on either side, so the other object and its child index are
        // chosen together.
        bool first = w0->getCollisionObject() == query;
        const btCollisionObject* other = first ? w1->getCollisionObject() : w0->getCollisionObject();
        PhysicsColliderEntry* e = ColliderOf(other, first ? index1 : index0);
        if (!e || (e->trigger && !triggers) || !((mask >> e->layer) & 1u)) return 0;
        if ((*stamps)[e->slot] == stamp) return 0;
        // With a full buffer further colliders are ignored, so the count never exceeds the buffer.
        // Marking only (collect false) has no such limit.
        if (collect && count >= static_cast<int>(out.size())) return 0;
        (*stamps)[e->slot] = stamp;
        if (collect) out[static_cast<size_t>(count)] = e->component;
        ++count;
        return 0;
    }
};

void FillHit(RaycastHit& hit, PhysicsColliderEntry* e, const btVector3& point, const btVector3& normal,
             float distance) {
    hit.point = FromBt(point);
    // A zero normal is passed through, since normalising it would divide by zero.
    hit.normal = FromBt(normal.length2() > 0 ? normal.normalized() : normal);
    hit.distance = distance;
    hit.collider = e->component;
    hit.rigidbody = e->body ? e->body->component : nullptr;
    // The body's transform takes precedence, so hitting a collider on a child object reports the
    // object that carries the body.
    hit.transform = hit.rigidbody ? hit.rigidbody->transform() : e->component->transform();
}

// Keeps the end point finite when a caller passes an infinite distance.
constexpr float MAX_QUERY_DISTANCE = 1e5f;

} // namespace

// An explicit choice on the query wins; the global setting is read only for UseGlobal.
bool PhysicsWorld::Impl::HitsTriggers(QueryTriggerInteraction q) {
    return q == QueryTriggerInteraction::Collide ||
           (q == QueryTriggerInteraction::UseGlobal && Physics::QueriesHitTriggers());
}

// Finds the nearest hit along the ray. When it returns false, hit is left as the caller passed it.
bool PhysicsWorld::Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit,
                           float maxDistance, uint32_t layerMask, QueryTriggerInteraction triggers) {
    impl_->Flush();
    Vector3 dir = Vec3::Normalized(direction);
    // Written as a negated comparison so that a NaN distance is rejected as well.
    if (Vec3::SqrMagnitude(dir) == 0 || !(maxDistance > 0)) return false;
    float length = std::min(maxDistance, MAX_QUERY_DISTANCE);
    btVector3 from = ToBt(origin), to = ToBt(origin + dir * length);
    RayCallback cb(from, to, layerMask, Impl::HitsTriggers(triggers));
    impl_->world.rayTest(from, to, cb);
    if (!cb.hasHit() || !cb.entry) return false;
    // The fraction is relative to the capped length: 0.25 of a 40 unit ray is a distance of 10.
    FillHit(hit, cb.entry, cb.m_hitPointWorld, cb.m_hitNormalWorld, cb.m_closestHitFraction * length);
    return true;
}

// Works in two passes: an overlap test marks what the sphere already touches at the origin, then
// the sweep reports the nearest of the rest. Both passes must share the same filters and stamp.
bool PhysicsWorld::SphereCast(const Vector3& origin, float radius, const Vector3& direction, RaycastHit& hit,
                              float maxDistance, uint32_t layerMask, QueryTriggerInteraction triggers) {
    impl_->Flush();
    Vector3 dir = Vec3::Normalized(direction);
    if (Vec3::SqrMagnitude(dir) == 0 || !(maxDistance > 0) || !(radius > 0)) return false;
    float length = std::min(maxDistance, MAX_QUERY_DISTANCE);
    bool hitTriggers = Impl::HitsTriggers(triggers);
    btSphereShape sphere(radius);
    // Mark what the sphere starts in, so the sweep skips it.
    impl_->stamps.resize(impl_->slots.size(), 0);
    // A new stamp value makes the marks of earlier queries stale without clearing the array.
    uint32_t stamp = ++impl_->queryStamp;
    btCollisionObject probe;
    probe.setCollisionShape(&sphere);
    probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(origin)));
    OverlapCallback inside(&probe, layerMask, hitTriggers, stamp, &impl_->stamps, {});
    // Only the marks are wanted here; the output span is empty, so collecting would stop before
    // marking anything.
    inside.collect = false;
    impl_->world.contactTest(&probe, inside);

    btTransform from(btQuaternion::getIdentity(), ToBt(origin));
    btTransform to(btQuaternion::getIdentity(), ToBt(origin + dir * length));
    SweepCallback cb(from.getOrigin(), to.getOrigin(), layerMask, hitTriggers, stamp, &impl_->stamps);
    impl_->world.convexSweepTest(&sphere, from, to, cb);
    if (!cb.hasHit() || !cb.entry) return false;
    // The distance is how far the sphere's centre travelled, not how far the contact point is from
    // the origin.
    FillHit(hit, cb.entry, cb.m_hitPointWorld, cb.m_hitNormalWorld, cb.m_closestHitFraction * length);
    return true;
}

// Fills results with each touching collider once and returns how many were written. A return equal
// to the buffer size may mean that more were touching.
int PhysicsWorld::OverlapSphere(const Vector3& position, float radius, std::span<Collider*> results,
                                uint32_t layerMask, QueryTriggerInteraction triggers) {
    impl_->Flush();
    // A radius of zero is accepted, while a negative or NaN one returns 0.
    if (results.empty() || !(radius >= 0)) return 0;
    // The shape is kept at MIN_SIZE or larger, so a zero radius acts as a very small sphere.
    btSphereShape sphere(std::max(radius, MIN_SIZE));
    btCollisionObject probe;
    probe.setCollisionShape(&sphere);
    probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(position)));
    impl_->stamps.resize(impl_->slots.size(), 0);
    OverlapCallback cb(&probe, layerMask, Impl::HitsTriggers(triggers), ++impl_->queryStamp, &impl_->stamps,
                       results);
    impl_->world.contactTest(&probe, cb);
    // Entries past this count are left as the caller had them.
    return cb.count;
}

} // namespace engine
