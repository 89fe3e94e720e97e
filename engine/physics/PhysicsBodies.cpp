// Bodies, colliders and their shapes: registration, rebuilding after changes, picking up what
// game code moved, and writing simulated poses back.
#include "engine/core/GameObject.h"
#include "engine/core/InsertionSort.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/physics/PhysicsWorldImpl.h"

#include <BulletCollision/CollisionShapes/btShapeHull.h>

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

// Scale is left out on purpose: a rigid transform cannot carry it, so BuildShape bakes it into the
// shapes instead.
btTransform PoseOf(const Transform* t) {
    return btTransform(ToBt(t->Rotation()), ToBt(t->Position()));
}

// Serves as a collider's weight when RebuildBody averages the centre of mass. A 1 x 2 x 3 box
// weighs 6. The 1e-9 floor keeps the sum of weights above zero, so the division there stays valid
// even for flat shapes.
float AabbVolume(const btCollisionShape* shape) {
    btVector3 lo, hi;
    shape->getAabb(btTransform::getIdentity(), lo, hi);
    btVector3 d = hi - lo;
    return std::max(d.x() * d.y() * d.z(), 1e-9f);
}

// Returns a new shape, owned by the caller, with the scale already multiplied into its sizes. The
// collider's centre is not applied here; PrepareCollider puts it into the pose. Primitives use the
// absolute scale, so mirroring does not give them negative sizes.
std::unique_ptr<btCollisionShape> BuildShape(const ColliderShape& desc, const Vector3& scale) {
    Vector3 s = glm::abs(scale);
    switch (desc.kind) {
    case ColliderShape::Box: {
        // Bullet boxes take half extents: a size of 2 at scale 3 gives 3. MIN_SIZE keeps a flat
        // box from losing an axis altogether.
        Vector3 half = glm::max(glm::abs(desc.size) * s * 0.5f, Vector3(MIN_SIZE));
        return std::make_unique<btBoxShape>(ToBt(half));
    }
    case ColliderShape::Sphere: {
        // A sphere cannot stretch, so the largest axis wins: radius 0.5 at scale (1, 2, 3) becomes
        // 1.5.
        float r = std::max(std::fabs(desc.radius) * std::max({s.x, s.y, s.z}), MIN_SIZE);
        return std::make_unique<btSphereShape>(r);
    }
    case ColliderShape::Capsule: {
        // The direction indexes the scale below, so it is clamped to a valid axis first.
        int axis = std::clamp(desc.direction, 0, 2);
        float across = 0;
        for (int i = 0; i < 3; ++i)
            if (i != axis) across = std::max(across, s[i]);
        float r = std::max(std::fabs(desc.radius) * across, MIN_SIZE);
        // Bullet's capsule height covers just the straight part between the two round caps. A
        // height of 2 with radius 0.5 leaves 1; a height below twice the radius leaves 0, which is
        // a sphere.
        float cylinder = std::max(std::fabs(desc.height) * s[axis] - 2.0f * r, 0.0f);
        if (axis == 0) return std::make_unique<btCapsuleShapeX>(r, cylinder);
        if (axis == 2) return std::make_unique<btCapsuleShapeZ>(r, cylinder);
        return std::make_unique<btCapsuleShape>(r, cylinder);
    }
    case ColliderShape::ConvexMesh:
        break;
    }
    // Mesh vertices repeat at every face corner: drop duplicates, then keep only the hull's
    // corners, since the support function walks every point it holds. The list is kept for its
    // capacity: blocks thrown in flight build their hulls while the level runs.
    thread_local std::vector<btVector3> points;
    points.clear();
    if (desc.points) {
        points.reserve(desc.points->size());
        // Uses the signed scale, unlike the primitives, so a mirrored mesh gets mirrored points.
        for (const Vector3& p : *desc.points) points.push_back(ToBt(p * scale));
    }
    // Orders by x, then y, then z, so that equal points end up side by side; std::unique removes
    // only neighbours.
    std::sort(points.begin(), points.end(), [](const btVector3& a, const btVector3& b) {
        if (a.x() != b.x()) return a.x() < b.x();
        if (a.y() != b.y()) return a.y() < b.y();
        return a.z() < b.z();
    });
    points.erase(std::unique(points.begin(), points.end()), points.end());
    // With no points there is nothing to take the address of below, and callers still need a
    // shape, so a tiny sphere stands in.
    if (points.empty()) return std::make_unique<btSphereShape>(MIN_SIZE);
    // The hull copies the points, which is why the shared scratch list can be reused by the next
    // call. The stride is the size of btVector3 because that type is padded beyond three floats.
    auto hull = std::make_unique<btConvexHullShape>(&points[0].x(), static_cast<int>(points.size()),
                                                    static_cast<int>(sizeof(btVector3)));
    // Small lists are used as they are. A reduced hull replaces the full one only if it was built
    // and has at least 4 vertices, the fewest that can enclose a volume; otherwise the full hull
    // stays.
    if (points.size() > 24) {
        btShapeHull reducer(hull.get());
        if (reducer.buildHull(0) && reducer.numVertices() > 3) {
            hull = std::make_unique<btConvexHullShape>(
                &reducer.getVertexPointer()->x(), reducer.numVertices(), static_cast<int>(sizeof(btVector3)));
        }
    }
    // The cached bounds include the margin, so they are recomputed after it changes.
    hull->setMargin(0.005f);
    hull->recalcLocalAabb();
    return hull;
}

// True when a primitive built from `built` is the one `desc` asks for at the same scale.
bool SamePrimitive(const ColliderShape& desc, const ColliderShape& built) {
    // The centre is not compared, because it lives in the collider's pose and not in the shape.
    // Comparisons are exact, so any change in size counts as a different shape.
    if (desc.kind != built.kind) return false;
    switch (desc.kind) {
    case ColliderShape::Box:
        return desc.size == built.size;
    case ColliderShape::Sphere:
        return desc.radius == built.radius;
    case ColliderShape::Capsule:
        return desc.radius == built.radius && desc.height == built.height &&
               desc.direction == built.direction;
    // Hull points are not compared, so a hull is reported as different and PrepareCollider builds
    // it again unless it can rescale it.
    case ColliderShape::ConvexMesh:
        break;
    }
    return false;
}

} // namespace

// Walks from the collider's own object towards the root, so the nearest body wins. A Rigidbody
// without a registered body_ is passed over, which lets RemoveBody clear body_ and then find the
// next owner further up.
PhysicsBody* PhysicsWorld::Impl::FindBodyFor(Collider* c) {
    for (Transform* t = c->transform(); t; t = t->Parent()) {
        GameObject* go = t->gameObject();
        for (size_t i = 0; i < go->ComponentCount(); ++i)
            if (auto* rb = dynamic_cast<Rigidbody*>(go->GetComponentAt(i)); rb && rb->body_)
                return rb->body_.ptr;
    }
    return nullptr;
}

// The flag keeps a body in the queue once, however many of its colliders ask for a rebuild,
// without searching the list.
void PhysicsWorld::Impl::QueueBody(PhysicsBody* b) {
    if (b->queued) return;
    b->queued = true;
    queuedBodies.push_back(b);
}

void PhysicsWorld::Impl::QueueCollider(PhysicsColliderEntry* e) {
    // RebuildBody prepares all colliders of a body, so a collider that has one queues the body and
    // not itself.
    if (e->body) {
        QueueBody(e->body);
        return;
    }
    if (e->queued) return;
    e->queued = true;
    queuedColliders.push_back(e);
}

void PhysicsWorld::Impl::QueueJoint(PhysicsJointEntry* j) {
    if (j->queued) return;
    j->queued = true;
    queuedJoints.push_back(j);
}

// Can be called repeatedly, since the flag guards the removal. The Bullet object itself is kept,
// ready for PlaceObject to add again.
void PhysicsWorld::Impl::RemoveObject(PhysicsColliderEntry* e) {
    if (e->objectInWorld) world.removeRigidBody(e->object.get());
    e->objectInWorld = false;
}

// Takes a collider off its body (or the static list) and out of the collision world.
void PhysicsWorld::Impl::Detach(PhysicsColliderEntry* e) {
    if (e->body) {
        auto& list = e->body->colliders;
        list.erase(std::remove(list.begin(), list.end(), e), list.end());
        // The old body's shape and centre of mass still include this collider, so it needs a
        // rebuild. e->body is left as it was; Attach overwrites it.
        QueueBody(e->body);
    } else {
        statics.erase(std::remove(statics.begin(), statics.end(), e), statics.end());
    }
    RemoveObject(e);
}

// Moves a collider to the body it now belongs to (or makes it static).
void PhysicsWorld::Impl::Attach(PhysicsColliderEntry* e, PhysicsBody* body) {
    // A null body does not prove that the collider is already static: a newly added entry has no
    // body either and is not yet in the statics list. Hence the search.
    if (e->body == body && (body || std::find(statics.begin(), statics.end(), e) != statics.end())) return;
    Detach(e);
    e->body = body;
    // Sync compares this with the current parent to notice that the collider was moved elsewhere
    // in the hierarchy.
    e->parent = e->component->transform()->Parent();
    e->seenVersion = 0;
    if (body) {
        body->colliders.push_back(e);
        QueueBody(body);
    } else {
        statics.push_back(e);
        // Relies on e->body being null by now; with the old owner still set, QueueCollider would
        // queue that body instead.
        QueueCollider(e);
    }
}

namespace {
// Room in a body record's lists: most bodies carry a few colliders and joints.
constexpr size_t RECORD_LIST_ROOM = 4;
} // namespace

// Fills the pools up to the given counts and reserves the lists to match, so that later additions
// and removals within that room need no allocation. Records move between live and spare, so each
// list gets room for both together.
void PhysicsWorld::Impl::KeepSpare(size_t bodyCount, size_t colliderCount, size_t jointCount) {
    while (spareBodies.size() < bodyCount) {
        auto record = std::make_unique<PhysicsBody>();
        // The shape pointer refers to a member of the record. That stays valid when the record
        // changes hands, because moving the unique_ptr does not move the record.
        btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, &record->empty);
        record->rb = std::make_unique<btRigidBody>(info);
        record->colliders.reserve(RECORD_LIST_ROOM);
        record->joints.reserve(RECORD_LIST_ROOM);
        spareBodies.push_back(std::move(record));
    }
    while (spareColliders.size() < colliderCount)
        spareColliders.push_back(std::make_unique<PhysicsColliderEntry>());
    while (spareJoints.size() < jointCount) spareJoints.push_back(std::make_unique<PhysicsJointEntry>());
    const size_t bodyRoom = bodies.size() + spareBodies.size();
    bodies.reserve(bodyRoom);
    writeOrder.reserve(bodyRoom);
    written.reserve(bodyRoom);
    queuedBodies.reserve(bodyRoom);
    spareBodies.reserve(bodyRoom);
    const size_t colliderRoom = slots.size() + spareColliders.size();
    slots.reserve(colliderRoom);
    colliderScratch.reserve(colliderRoom);
    freeSlots.reserve(colliderRoom);
    statics.reserve(colliderRoom);
    queuedColliders.reserve(colliderRoom);
    spareColliders.reserve(colliderRoom);
    const size_t jointRoom = joints.size() + spareJoints.size();
    joints.reserve(jointRoom);
    queuedJoints.reserve(jointRoom);
    spareJoints.reserve(jointRoom);
}

// Does nothing if the component already has a body. Otherwise it registers a record, claims the
// colliders below and builds the body at once, so it is in the world on return.
void PhysicsWorld::Impl::AddBody(Rigidbody* component) {
    if (component->body_) return;
    std::unique_ptr<PhysicsBody> owned;
    btRigidBody::btRigidBodyConstructionInfo info(component->mass, nullptr, nullptr);
    if (!spareBodies.empty()) {
        // A record of a removed body: its lists keep their capacity, and its Bullet object is
        // built anew in the same place, so it starts exactly as a new one would.
        owned = std::move(spareBodies.back());
        spareBodies.pop_back();
        // The lists and the Bullet object are taken out first, because the assignment below resets
        // the whole record and would discard them.
        std::vector<PhysicsColliderEntry*> colliders = std::move(owned->colliders);
        std::vector<PhysicsJointEntry*> joints = std::move(owned->joints);
        std::unique_ptr<btRigidBody> rb = std::move(owned->rb);
        *owned = PhysicsBody();
        owned->colliders = std::move(colliders);
        owned->joints = std::move(joints);
        info.m_collisionShape = &owned->empty;
        // Destroys the object in place and constructs a new one at the same address. The
        // unique_ptr still owns the memory, so nothing is freed or allocated.
        rb->~btRigidBody();
        new (rb.get()) btRigidBody(info);
        owned->rb = std::move(rb);
    } else {
        owned = std::make_unique<PhysicsBody>();
        info.m_collisionShape = &owned->empty;
        owned->rb = std::make_unique<btRigidBody>(info);
        owned->colliders.reserve(RECORD_LIST_ROOM);
        owned->joints.reserve(RECORD_LIST_ROOM);
    }
    PhysicsBody* b = owned.get();
    b->kind = PhysicsTag::BODY;
    b->component = component;
    // Set before RebuildBody, which compares it with the component. Equal values mean no release
    // from kinematic, so the pending velocities set below survive for a dynamic body.
    b->kinematic = component->isKinematic;
    b->rb->setUserPointer(static_cast<PhysicsTag*>(b));
    b->rb->setLinearVelocity(ToBt(component->pendingVelocity_));
    b->rb->setAngularVelocity(ToBt(component->pendingAngularVelocity_));
    b->parent = component->transform()->Parent();
    // Must come before the Attach loop, since FindBodyFor recognises a body through this pointer.
    component->body_.ptr = b;
    bodies.push_back(std::move(owned));
    // Room for every body to be removed at once (a pooled rig put away), which then allocates
    // nothing.
    if (spareBodies.capacity() < bodies.capacity()) spareBodies.reserve(bodies.capacity());
    writeOrder.push_back(b);
    orderDirty = true;
    // Colliders below that had no nearer body now belong to this one.
    colliderScratch.clear();
    component->gameObject()->GetComponentsInChildren(colliderScratch);
    // The owner is looked up for each collider, not assumed to be this body: one that sits under a
    // nearer Rigidbody stays with that one.
    for (Collider* c : colliderScratch)
        if (c->entry_) Attach(c->entry_.ptr, FindBodyFor(c));
    RebuildBody(b);
}

// Undoes AddBody: saves the velocities, hands the colliders to the next body up or to the static
// list, and puts the record among the spares. Does nothing without a body.
void PhysicsWorld::Impl::RemoveBody(Rigidbody* component) {
    PhysicsBody* b = component->body_.ptr;
    if (!b) return;
    jointScratch.assign(b->joints.begin(), b->joints.end());
    for (PhysicsJointEntry* j : jointScratch) DropConstraint(j);
    if (b->inWorld) world.removeRigidBody(b->rb.get());
    b->inWorld = false;
    // Kept on the component so that AddBody can start from these velocities if the body is
    // registered again.
    component->pendingVelocity_ = FromBt(b->rb->getLinearVelocity());
    component->pendingAngularVelocity_ = FromBt(b->rb->getAngularVelocity());
    // Cleared before the colliders are reassigned; otherwise FindBodyFor would return the body
    // being removed.
    component->body_.ptr = nullptr;
    // Works on a copy, because Attach detaches each collider and so erases from b->colliders
    // during the loop.
    orphanScratch.assign(b->colliders.begin(), b->colliders.end());
    for (PhysicsColliderEntry* e : orphanScratch) {
        RemoveObject(e);
        Attach(e, FindBodyFor(e->component));
    }
    // Comes after the loop above, because detaching each collider can queue this body again. A
    // leftover entry would point to a record without a component.
    queuedBodies.erase(std::remove(queuedBodies.begin(), queuedBodies.end(), b), queuedBodies.end());
    writeOrder.erase(std::remove(writeOrder.begin(), writeOrder.end(), b), writeOrder.end());
    if (b->compound) retired.push_back(std::move(b->compound));
    auto it = std::find_if(bodies.begin(), bodies.end(), [b](const auto& p) { return p.get() == b; });
    if (it != bodies.end()) {
        b->colliders.clear();
        b->joints.clear();
        b->component = nullptr;
        // Ownership moves to the spare list, so b still points to a live record; the emptied slot
        // in bodies is then erased.
        spareBodies.push_back(std::move(*it));
        bodies.erase(it);
    }
}

// Takes a free slot or adds one, fills it with a spare or new record, and lets Attach find the
// owner. The shape is not built here but when the queued rebuild runs PrepareCollider.
void PhysicsWorld::Impl::AddCollider(Collider* component) {
    if (component->entry_) return;
    uint32_t slot;
    if (!freeSlots.empty()) {
        slot = freeSlots.back();
        freeSlots.pop_back();
    } else {
        slot = static_cast<uint32_t>(slots.size());
        slots.emplace_back();
        // Room for every collider to be removed at once.
        if (freeSlots.capacity() < slots.capacity()) freeSlots.reserve(slots.capacity());
        if (spareColliders.capacity() < slots.capacity()) spareColliders.reserve(slots.capacity());
        if (statics.capacity() < slots.capacity()) statics.reserve(slots.capacity());
    }
    if (!spareColliders.empty()) {
        // A removed collider's record: its shape, and the memory of its own object, are kept.
        std::unique_ptr<PhysicsColliderEntry> spare = std::move(spareColliders.back());
        spareColliders.pop_back();
        // Carried across the reset together with the sizes it was built from, so PrepareCollider
        // can recognise a matching primitive and keep it.
        std::unique_ptr<btCollisionShape> shape = std::move(spare->shape);
        std::unique_ptr<btRigidBody> object = std::move(spare->object);
        const ColliderShape builtShape = spare->builtShape;
        const Vector3 builtScale = spare->builtScale;
        *spare = PhysicsColliderEntry();
        spare->shape = std::move(shape);
        spare->object = std::move(object);
        // Keeps the memory but tells PlaceObject to construct the Bullet object again, so no state
        // of the previous collider carries over.
        spare->objectStale = spare->object != nullptr;
        spare->builtShape = builtShape;
        spare->builtScale = builtScale;
        slots[slot] = std::move(spare);
    } else {
        slots[slot] = std::make_unique<PhysicsColliderEntry>();
    }
    PhysicsColliderEntry* e = slots[slot].get();
    e->kind = PhysicsTag::COLLIDER;
    e->component = component;
    e->handle.Reset(component);
    e->slot = slot;
    e->layer = component->gameObject()->Layer();
    e->trigger = component->isTrigger;
    component->entry_.ptr = e;
    Attach(e, FindBodyFor(component));
}

void PhysicsWorld::Impl::RemoveCollider(Collider* component) {
    PhysicsColliderEntry* e = component->entry_.ptr;
    if (!e) return;
    // Done while the entry still knows its component and its place in the world.
    EndContactsOf(e);

    Detach(e);
    // The record will be reused for another collider, so no list of pending work may keep a
    // pointer to it.
    queuedColliders.erase(std::remove(queuedColliders.begin(), queuedColliders.end(), e),
                          queuedColliders.end());
    toResolve.erase(std::remove(toResolve.begin(), toResolve.end(), e), toResolve.end());
    component->entry_.ptr = nullptr;
    uint32_t slot = e->slot;
    e->component = nullptr;
    e->handle.Reset(nullptr);
    // Leaves a null pointer in the slot until AddCollider fills it again; the other slots keep
    // their indices.
    spareColliders.push_back(std::move(slots[slot]));
    freeSlots.push_back(slot);
}

// Refreshes the collider's pose (relative to `frame`) and rebuilds its shape when needed.
void PhysicsWorld::Impl::PrepareCollider(PhysicsColliderEntry* e, const btTransform& frameInverse) {
    Collider* c = e->component;
    Transform* t = c->transform();
    ColliderShape desc = c->Shape();
    Vector3 scale = t->LossyScale();
    // The centre goes through the full transform, scale included, while the rotation carries no
    // scale. With an identity frame, as for static colliders, the local pose is simply the world
    // pose.
    btTransform world(ToBt(t->Rotation()), ToBt(t->TransformPoint(desc.center)));
    e->local = frameInverse * world;
    if (!e->shape || e->shapeDirty || scale != e->scale) {
        // A hull that only changes size (a figure growing in) keeps its points and is rescaled:
        // building it anew every step would allocate while the scale tweens.
        auto* hull = desc.kind == ColliderShape::ConvexMesh && e->shape && !e->shapeDirty
                         ? dynamic_cast<btConvexHullShape*>(e->shape.get())
                         : nullptr;
        // Measured against the scale the points were built with, not the last one, because local
        // scaling replaces the previous value. Built at 0.5, a hull at scale 1 gets ratio 2, and
        // at 1.5 it gets 3.
        const Vector3 ratio = hull ? scale / e->builtScale : Vector3(0.0f);
        // A zero build scale or a flipped sign gives a ratio that cannot be used; such a hull is
        // built again from its points.
        if (hull && ratio.x > 0.0f && ratio.y > 0.0f && ratio.z > 0.0f && std::isfinite(ratio.x) &&
            std::isfinite(ratio.y) && std::isfinite(ratio.z)) {
            hull->setLocalScaling(ToBt(ratio));
        } else if (e->shape && scale == e->builtScale && SamePrimitive(desc, e->builtShape)) {
            // The same sizes (a pooled rig's link switched on again): the shape it has is that shape.
            e->shape->setUserPointer(static_cast<PhysicsTag*>(e));
        } else {
            // Retired instead of destroyed, because a body's compound may still hold a pointer to
            // this shape until its rebuild is finished.
            if (e->shape) retired.push_back(std::move(e->shape));
            e->shape = BuildShape(desc, scale);
            e->shape->setUserPointer(static_cast<PhysicsTag*>(e));
            e->builtScale = scale;
            e->builtShape = desc;
        }
        e->scale = scale;
        e->shapeDirty = false;
    }
    e->trigger = c->isTrigger;
    e->layer = c->gameObject()->Layer();
    // Marks this state of the transform as handled, so Sync can skip the collider until the
    // version changes.
    e->seenVersion = t->Version();
    e->parent = t->Parent();
}

// Puts a collider's own Bullet object at a world pose, for static colliders and for triggers
// riding on a body. PrepareCollider must have run first, since the shape is used here. Mass 0
// keeps the solver from moving it.
void PhysicsWorld::Impl::PlaceObject(PhysicsColliderEntry* e, const btTransform& pose, bool riding) {
    if (!e->object || e->objectStale) {
        btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, e->shape.get());
        if (e->object) {
            // Built anew in the memory kept from a removed collider, as a new one would start.
            e->object->~btRigidBody();
            new (e->object.get()) btRigidBody(info);
        } else {
            e->object = std::make_unique<btRigidBody>(info);
        }
        e->object->setUserPointer(static_cast<PhysicsTag*>(e));
        e->objectStale = false;
    }
    btRigidBody* o = e->object.get();
    // Repeated for an existing object, because PrepareCollider may have replaced the shape since.
    o->setCollisionShape(e->shape.get());
    // Clears the three flags first, so an object that was a trigger, static or riding before does
    // not keep the old role.
    int flags = o->getCollisionFlags() &
                ~(btCollisionObject::CF_NO_CONTACT_RESPONSE | btCollisionObject::CF_KINEMATIC_OBJECT |
                  btCollisionObject::CF_STATIC_OBJECT);
    if (e->trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    // A trigger riding on a body moves with it every step, like a kinematic body.
    flags |= riding ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
    o->setCollisionFlags(flags);
    o->setFriction(e->component->friction);
    o->setRestitution(e->component->bounciness);
    // Bullet skips pairs in which neither object is active; staying awake lets a trigger keep
    // noticing bodies that have gone to sleep.
    if (e->trigger || riding) o->setActivationState(DISABLE_DEACTIVATION);
    o->setWorldTransform(pose);
    o->setInterpolationWorldTransform(pose);
    if (!e->objectInWorld) {
        // The filter is given explicitly because Bullet's default for static objects leaves out
        // pairs with other static or kinematic ones. Layers play no part at this point.
        world.addRigidBody(o, btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
        e->objectInWorld = true;
    } else {
        // The broadphase still holds the box of the old pose or shape, so it is refreshed.
        world.updateSingleAabb(o);
    }
}

// Taking the object out first drops its old broadphase pairs, so contacts start fresh with the new
// shape and flags. The identity frame makes e->local the world pose.
void PhysicsWorld::Impl::RebuildStatic(PhysicsColliderEntry* e) {
    RemoveObject(e);
    PrepareCollider(e, btTransform::getIdentity());
    PlaceObject(e, e->local, false);
}

void PhysicsWorld::Impl::ApplyDamping(PhysicsBody* b, float dt) {
    Rigidbody* c = b->component;
    // Bullet scales velocity by (1 - d)^dt; the mainstream drag by 1 / (1 + dt * drag).
    auto convert = [dt](float drag) {
        if (drag <= 0 || dt <= 0) return 0.0f;
        float perStep = 1.0f / (1.0f + dt * drag);
        // With drag 1 and a step of 0.02, perStep is 1 / 1.02 = 0.9804; to the power of 50 that is
        // about 0.37, so the damping is about 0.63. Bullet's (1 - 0.63)^0.02 gives back 0.98 per
        // step.
        return std::clamp(1.0f - std::pow(perStep, 1.0f / dt), 0.0f, 1.0f);
    };
    b->rb->setDamping(convert(c->drag), convert(c->angularDrag));
    // The converted value holds for this step length alone, so Sync converts again when the step
    // changes.
    b->dampingDt = dt;
}

// Takes the body out of the world, derives shape, centre of mass, mass and pose anew from the
// components, and adds it again. The pose comes from the Transform, not from Bullet. A body that
// stays dynamic keeps its velocities.
void PhysicsWorld::Impl::RebuildBody(PhysicsBody* b) {
    Rigidbody* c = b->component;
    btRigidBody* rb = b->rb.get();
    bool wasKinematic = b->kinematic;
    if (b->inWorld) world.removeRigidBody(rb);
    b->inWorld = false;
    Transform* t = c->transform();
    btTransform objectPose = PoseOf(t);
    btTransform inverse = objectPose.inverse();

    solidScratch.clear();
    b->hasTriggers = false;
    int commonLayer = -1;
    bool mixed = false;
    for (PhysicsColliderEntry* e : b->colliders) {
        PrepareCollider(e, inverse);
        if (e->trigger) {
            b->hasTriggers = true;
        } else {
            solidScratch.push_back(e);
            // A solid collider becomes part of the body's shape, so any object of its own must
            // leave the world or it would collide twice.
            RemoveObject(e);
        }
        // -1 means no layer seen yet. Triggers count as well: two colliders on layer 8 give 8,
        // while 8 and 9 fall back to the game object's own layer.
        if (commonLayer < 0)
            commonLayer = e->layer;
        else if (commonLayer != e->layer)
            mixed = true;
    }
    // A figure whose chunks all sit on one layer collides as that layer.
    b->layer = (commonLayer >= 0 && !mixed) ? commonLayer : c->gameObject()->Layer();

    if (b->compound) retired.push_back(std::move(b->compound));
    btCollisionShape* shape = &b->empty;
    btVector3 com(0, 0, 0);
    // A single collider without rotation needs no compound: its offset becomes the centre of mass.
    // A rotated one does, because the body's axes must stay those of the object.
    if (solidScratch.size() == 1 && solidScratch[0]->local.getRotation().getAngleShortestPath() < 1e-4f) {
        shape = solidScratch[0]->shape.get();
        com = solidScratch[0]->local.getOrigin();
        solidScratch[0]->inBody.setIdentity();
    } else if (!solidScratch.empty()) {
        float total = 0;
        for (PhysicsColliderEntry* e : solidScratch) {
            float v = AabbVolume(e->shape.get());
            // Average of the origins weighted by volume: volume 1 at x = 0 and volume 3 at x = 4
            // put the centre at x = 3.
            com += e->local.getOrigin() * v;
            total += v;
        }
        com /= total;
        // The flag turns on the compound's tree over its children, used here from 9 children up.
        b->compound = std::make_unique<btCompoundShape>(solidScratch.size() > 8);
        for (PhysicsColliderEntry* e : solidScratch) {
            // Bullet takes a body's origin as its centre of mass, so the children are shifted to
            // put that centre at zero.
            e->inBody = btTransform(e->local.getBasis(), e->local.getOrigin() - com);
            b->compound->addChildShape(e->inBody, e->shape.get());
        }
        shape = b->compound.get();
    }
    b->solid = !solidScratch.empty();
    b->com = com;
    // Without solid colliders this is the record's empty shape, so Bullet still has a valid one.
    rb->setCollisionShape(shape);

    b->kinematic = c->isKinematic;
    int flags = rb->getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT;
    if (b->kinematic) {
        rb->setMassProps(0, btVector3(0, 0, 0));
        // Zero mass marks a body static; a kinematic one must stay in the moving set so that
        // Bullet derives its velocity from the poses it is given.
        rb->setCollisionFlags((rb->getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT) |
                              btCollisionObject::CF_KINEMATIC_OBJECT);
        rb->setLinearVelocity(btVector3(0, 0, 0));
        rb->setAngularVelocity(btVector3(0, 0, 0));
        rb->forceActivationState(DISABLE_DEACTIVATION);
    } else {
        rb->setCollisionFlags(flags);
        // Bullet treats mass 0 as static, so a dynamic body keeps at least a tiny mass.
        float mass = std::max(c->mass, 1e-7f);
        btVector3 inertia(0, 0, 0);
        if (b->solid) shape->calculateLocalInertia(mass, inertia);
        // Zero inertia means the body cannot turn at all in Bullet. A body without solid colliders
        // gets a tenth of its mass on each axis instead, 0.2 for mass 2.
        if (inertia.isZero()) inertia.setValue(0.1f * mass, 0.1f * mass, 0.1f * mass);
        rb->setMassProps(mass, inertia);
        // Released kinematic bodies start at rest, as in the mainstream engine.
        if (wasKinematic) {
            rb->setLinearVelocity(btVector3(0, 0, 0));
            rb->setAngularVelocity(btVector3(0, 0, 0));
        }
        // The forced call is needed after a kinematic phase: setActivationState leaves a body
        // marked DISABLE_DEACTIVATION unchanged, and the body could then not fall asleep.
        rb->forceActivationState(ACTIVE_TAG);
        rb->setDeactivationTime(0);
    }
    // addRigidBody gives a dynamic body the world's gravity unless this flag is set, which would
    // undo the zero gravity chosen on the next line.
    rb->setFlags(c->useGravity ? 0 : BT_DISABLE_WORLD_GRAVITY);
    rb->setGravity(c->useGravity && !b->kinematic ? ToBt(gravity) : btVector3(0, 0, 0));
    rb->updateInertiaTensor();
    if (b->solid) {
        // The Bullet body has one friction and one bounciness, so the first solid collider
        // provides them.
        rb->setFriction(solidScratch[0]->component->friction);
        rb->setRestitution(solidScratch[0]->component->bounciness);
    }
    ApplyDamping(b, Time::fixedDeltaTime());
    rb->setSleepingThresholds(0.15f, 0.15f);

    // Sweep fast bodies so that they cannot pass through thin walls in one step.
    if (b->solid && !b->kinematic) {
        btVector3 lo, hi;
        shape->getAabb(btTransform::getIdentity(), lo, hi);
        btVector3 half = (hi - lo) * 0.5f;
        float smallest = std::max(std::min({half.x(), half.y(), half.z()}), MIN_SIZE);
        bool continuous = c->collisionDetectionMode != CollisionDetectionMode::Discrete;
        // For a 1 x 0.2 x 1 box the smallest half extent is 0.1: sweeping starts above 0.1 of
        // motion per step, or 0.05 in a continuous mode, with a sphere of radius 0.08. Discrete
        // bodies are swept too, just later.
        rb->setCcdMotionThreshold(continuous ? smallest * 0.5f : smallest);
        rb->setCcdSweptSphereRadius(smallest * 0.8f);
    } else {
        rb->setCcdMotionThreshold(0);
    }

    // The Bullet body sits at the centre of mass, not at the object's origin: an unrotated object
    // at x = 10 with its centre at 3 goes to 13. The interpolation pose is set to match, so the
    // jump does not read as velocity.
    btTransform pose = objectPose * btTransform(btQuaternion::getIdentity(), com);
    rb->setWorldTransform(pose);
    rb->setInterpolationWorldTransform(pose);
    rb->setCenterOfMassTransform(pose);
    // These hold the object's pose, without the centre of mass. Making both equal stops
    // Interpolate from gliding out of the old pose.
    b->curPos = b->prevPos = objectPose.getOrigin();
    b->curRot = b->prevRot = objectPose.getRotation();
    world.addRigidBody(rb, btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
    b->inWorld = true;
    b->seenVersion = t->Version();
    // e->local is relative to the object, so the object's pose is used here and not the body's.
    for (PhysicsColliderEntry* e : b->colliders)
        if (e->trigger) PlaceObject(e, objectPose * e->local, true);
    // Comes last, when the centre of mass and the pose are final.
    for (PhysicsJointEntry* j : b->joints) ApplyFrames(j);
}

// Reverses the shift made in RebuildBody: the centre of mass is turned into world axes and
// subtracted, so a body at x = 13 with its centre at 3 and no rotation gives 10.
btTransform PhysicsWorld::Impl::ObjectPose(const PhysicsBody* b) const {
    const btTransform& w = b->rb->getWorldTransform();
    return btTransform(w.getBasis(), w.getOrigin() - w.getBasis() * b->com);
}

// Picks up what game code changed since the last step: moved transforms, layers, flags.
void PhysicsWorld::Impl::Sync(float dt) {
    for (auto& owned : bodies) {
        PhysicsBody* b = owned.get();
        Transform* t = b->component->transform();
        // A new parent changes the depth by which WriteBack orders its writes.
        if (t->Parent() != b->parent) {
            b->parent = t->Parent();
            orderDirty = true;
        }
        bool dirty = false;
        uint32_t version = t->Version();
        bool moved = version != b->seenVersion;
        for (PhysicsColliderEntry* e : b->colliders) {
            Collider* c = e->component;
            Transform* ct = c->transform();
            // A collider on the body's own object cannot have changed owner this way. For others
            // the owner must be looked up again, so further checks are put off.
            if (ct != t && ct->Parent() != e->parent) {
                toResolve.push_back(e);
                continue;
            }
            if (c->gameObject()->Layer() != e->layer || c->isTrigger != e->trigger) dirty = true;
            uint32_t cv = ct->Version();
            // An unchanged version lets still colliders skip the transform math below.
            if (cv == e->seenVersion) continue;
            e->seenVersion = cv;
            if (ct->LossyScale() != e->scale) {
                dirty = true;
            } else if (ct != t) {
                btTransform world(ToBt(ct->Rotation()), ToBt(ct->TransformPoint(c->Shape().center)));
                // A child's world pose changes whenever its body moves, so what counts is the pose
                // relative to the body. The tolerances, 1e-5 in length and 1e-5 radians, absorb
                // rounding that would otherwise cause needless rebuilds.
                btTransform local = PoseOf(t).inverse() * world;
                if ((local.getOrigin() - e->local.getOrigin()).length2() > 1e-10f ||
                    local.getRotation().angleShortestPath(e->local.getRotation()) > 1e-5f)
                    dirty = true;
            }
        }
        // The rebuild reads the Transform and sets pose, version and damping itself, so the steps
        // below are not needed.
        if (dirty) {
            QueueBody(b);
            continue;
        }
        if (moved) {
            b->seenVersion = version;
            btTransform pose = PoseOf(t) * btTransform(btQuaternion::getIdentity(), b->com);
            b->rb->setWorldTransform(pose);
            // A dynamic body is teleported: both poses are set, so no velocity arises, and it is
            // woken. A kinematic body keeps its old interpolation pose, and the gap between the
            // two is what gives it a velocity.
            if (!b->kinematic) {
                b->rb->setInterpolationWorldTransform(pose);
                b->rb->setCenterOfMassTransform(pose);
                b->rb->activate(true);
                b->prevPos = b->curPos = PoseOf(t).getOrigin();
                b->prevRot = b->curRot = PoseOf(t).getRotation();
            }
        }
        if (b->dampingDt != dt) ApplyDamping(b, dt);
    }
    for (PhysicsColliderEntry* e : statics) {
        Collider* c = e->component;
        Transform* ct = c->transform();
        // The new parent may lie under a body, so the owner is looked up again before anything
        // else is checked.
        if (ct->Parent() != e->parent) {
            toResolve.push_back(e);
            continue;
        }
        if (c->gameObject()->Layer() != e->layer || c->isTrigger != e->trigger) {
            QueueCollider(e);
            continue;
        }
        uint32_t cv = ct->Version();
        if (cv == e->seenVersion) continue;
        // A new scale needs a new shape. seenVersion is left alone here, as PrepareCollider
        // records it.
        if (ct->LossyScale() != e->scale) {
            QueueCollider(e);
            continue;
        }
        e->seenVersion = cv;
        // A plain move needs no rebuild, just a new pose and refreshed bounds.
        e->local = btTransform(ToBt(ct->Rotation()), ToBt(ct->TransformPoint(c->Shape().center)));
        if (e->object) {
            e->object->setWorldTransform(e->local);
            if (e->objectInWorld) world.updateSingleAabb(e->object.get());
        }
    }
    // Stays ahead of the loop below, so the velocities and trigger poses taken there match the
    // bodies as Flush leaves them.
    Flush();
    for (auto& owned : bodies) {
        PhysicsBody* b = owned.get();
        btRigidBody* rb = b->rb.get();
        if (b->kinematic) {
            // A kinematic body's velocity is the distance between its new and its last pose over
            // the step: 0.1 moved in 0.02 gives 5 per second. A zero step gives zero instead of
            // dividing.
            b->preStepVelocity = dt > 0 ? (rb->getWorldTransform().getOrigin() -
                                           rb->getInterpolationWorldTransform().getOrigin()) /
                                              dt
                                        : btVector3(0, 0, 0);
        } else {
            b->preStepVelocity = rb->getLinearVelocity();
        }
        if (b->hasTriggers) {
            btTransform pose = ObjectPose(b);
            // Bullet does not carry riding triggers along, so each is placed from its body's
            // current pose before the step.
            for (PhysicsColliderEntry* e : b->colliders)
                if (e->trigger && e->object) e->object->setWorldTransform(pose * e->local);
        }
    }
}

void PhysicsWorld::Impl::SortWriteOrder() {
    if (!orderDirty) return;
    orderDirty = false;
    for (PhysicsBody* b : writeOrder) {
        // Counts the ancestors: 0 for a root object, 1 for its child. Sorting by this puts parents
        // first, and the stable sort keeps bodies of equal depth in their order.
        int depth = 0;
        for (Transform* t = b->component->transform()->Parent(); t; t = t->Parent()) ++depth;
        b->depth = depth;
    }
    // Nearly in order already: new bodies come at the end.
    StableInsertionSort(writeOrder.begin(), writeOrder.end(),
                        [](const PhysicsBody* x, const PhysicsBody* y) { return x->depth < y->depth; });
}

// Writes simulated poses back, parents before children so a parent's move cannot shift a
// child already written; then records the versions this produced.
void PhysicsWorld::Impl::WriteBack() {
    SortWriteOrder();
    written.clear();
    for (PhysicsBody* b : writeOrder) {
        // A kinematic body follows its Transform, so there is nothing to write back.
        if (b->kinematic || !b->inWorld) continue;
        btRigidBody* rb = b->rb.get();
        if (!rb->isActive()) {
            // With both poses equal, Interpolate holds a sleeping body still instead of replaying
            // its last step.
            b->prevPos = b->curPos;
            b->prevRot = b->curRot;
            continue;
        }
        float maxSpin = b->component->maxAngularVelocity;
        btVector3 w = rb->getAngularVelocity();
        // A spin of 20 with a limit of 7 is scaled by 0.35 and keeps its axis. A negative limit
        // means no limit; with a limit of 0 the test passes only for a nonzero spin, so the
        // division is valid.
        if (maxSpin >= 0 && w.length2() > maxSpin * maxSpin)
            rb->setAngularVelocity(w * (maxSpin / w.length()));
        btTransform pose = ObjectPose(b);
        b->prevPos = b->curPos;
        b->prevRot = b->curRot;
        b->curPos = pose.getOrigin();
        b->curRot = pose.getRotation();
        b->component->transform()->SetPositionAndRotation(FromBt(b->curPos), FromBt(b->curRot));
        written.push_back(b);
    }
    // Done after all poses are written. Without it the next Sync would take these moves for
    // changes by game code and teleport the bodies.
    for (PhysicsBody* b : written) RecordVersions(b);
}

void PhysicsWorld::Impl::RecordVersions(PhysicsBody* b) {
    b->seenVersion = b->component->transform()->Version();
    for (PhysicsColliderEntry* e : b->colliders) e->seenVersion = e->component->transform()->Version();
}

void PhysicsWorld::Impl::Interpolate() {
    // The fraction of the current fixed step that has passed. With poses at x = 2 and x = 3 and a
    // fraction of 0.25, the object is shown at 2.25, so the picture trails the simulation by up to
    // one step.
    float t = Mathf::Clamp01(Time::FixedStepFraction());
    for (PhysicsBody* b : writeOrder) {
        if (b->kinematic || !b->inWorld || b->component->interpolation != RigidbodyInterpolation::Interpolate)
            continue;
        btVector3 pos = b->prevPos.lerp(b->curPos, t);
        btQuaternion rot = b->prevRot.slerp(b->curRot, t);
        b->component->transform()->SetPositionAndRotation(FromBt(pos), FromBt(rot));
        // The Transform now holds a blended pose while Bullet keeps the simulated one. Recording
        // the versions stops Sync from feeding the blend back into the body.
        RecordVersions(b);
    }
}

} // namespace engine
