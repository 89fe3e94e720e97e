#include "engine/physics/PhysicsWorld.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsInternal.h"

#include <BulletCollision/CollisionShapes/btShapeHull.h>

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

// Contacts farther apart than this do not count as touching (the mainstream contact offset).
constexpr float CONTACT_OFFSET = 0.01f;
constexpr float MIN_SIZE = 1e-4f;
constexpr int SOLVER_ITERATIONS = 6;

struct Side {
    int layer = 0;
    PhysicsBody* body = nullptr;
    bool dynamic = false;
    bool trigger = false;
    bool solid = true;
};

Side Describe(const btCollisionObject* object) {
    Side s;
    auto* tag = static_cast<PhysicsTag*>(object->getUserPointer());
    if (!tag) return s;
    if (tag->kind == PhysicsTag::BODY) {
        auto* b = static_cast<PhysicsBody*>(tag);
        s.layer = b->layer;
        s.body = b;
        s.dynamic = !b->kinematic;
        s.solid = b->solid;
    } else {
        auto* e = static_cast<PhysicsColliderEntry*>(tag);
        s.layer = e->layer;
        s.body = e->body;
        s.dynamic = e->body && !e->body->kinematic;
        s.trigger = e->trigger;
    }
    return s;
}

// Decides which pairs the broadphase keeps: the layer matrix, and only pairs that can produce a
// contact or a trigger event (a dynamic body on one side, or a trigger with a body).
struct PairFilter : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        auto* o0 = static_cast<const btCollisionObject*>(p0->m_clientObject);
        auto* o1 = static_cast<const btCollisionObject*>(p1->m_clientObject);
        if (!o0->getUserPointer() || !o1->getUserPointer()) return false;
        Side a = Describe(o0), b = Describe(o1);
        if (!a.solid || !b.solid) return false;
        if (a.body && a.body == b.body) return false;
        if (!a.dynamic && !b.dynamic) {
            if (!a.trigger && !b.trigger) return false;
            if (!a.body && !b.body) return false;
        }
        return (Physics::GetLayerCollisionMask(a.layer) >> b.layer) & 1u;
    }
};

PhysicsColliderEntry* ColliderOf(const btCollisionObject* object, int childIndex) {
    auto* tag = static_cast<PhysicsTag*>(object->getUserPointer());
    if (!tag) return nullptr;
    if (tag->kind == PhysicsTag::COLLIDER) return static_cast<PhysicsColliderEntry*>(tag);
    auto* b = static_cast<PhysicsBody*>(tag);
    if (b->compound) {
        if (childIndex < 0 || childIndex >= b->compound->getNumChildShapes()) return nullptr;
        return static_cast<PhysicsColliderEntry*>(b->compound->getChildShape(childIndex)->getUserPointer());
    }
    for (PhysicsColliderEntry* e : b->colliders)
        if (!e->trigger) return e;
    return nullptr;
}

btTransform PoseOf(const Transform* t) {
    return btTransform(ToBt(t->Rotation()), ToBt(t->Position()));
}

float AabbVolume(const btCollisionShape* shape) {
    btVector3 lo, hi;
    shape->getAabb(btTransform::getIdentity(), lo, hi);
    btVector3 d = hi - lo;
    return std::max(d.x() * d.y() * d.z(), 1e-9f);
}

std::unique_ptr<btCollisionShape> BuildShape(const ColliderShape& desc, const Vector3& scale) {
    Vector3 s = glm::abs(scale);
    switch (desc.kind) {
    case ColliderShape::Box: {
        Vector3 half = glm::max(glm::abs(desc.size) * s * 0.5f, Vector3(MIN_SIZE));
        return std::make_unique<btBoxShape>(ToBt(half));
    }
    case ColliderShape::Sphere: {
        float r = std::max(std::fabs(desc.radius) * std::max({s.x, s.y, s.z}), MIN_SIZE);
        return std::make_unique<btSphereShape>(r);
    }
    case ColliderShape::Capsule: {
        int axis = std::clamp(desc.direction, 0, 2);
        float across = 0;
        for (int i = 0; i < 3; ++i)
            if (i != axis) across = std::max(across, s[i]);
        float r = std::max(std::fabs(desc.radius) * across, MIN_SIZE);
        float cylinder = std::max(std::fabs(desc.height) * s[axis] - 2.0f * r, 0.0f);
        if (axis == 0) return std::make_unique<btCapsuleShapeX>(r, cylinder);
        if (axis == 2) return std::make_unique<btCapsuleShapeZ>(r, cylinder);
        return std::make_unique<btCapsuleShape>(r, cylinder);
    }
    case ColliderShape::ConvexMesh:
        break;
    }
    // Mesh vertices repeat at every face corner: drop duplicates, then keep only the hull's
    // corners, since the support function walks every point it holds.
    std::vector<btVector3> points;
    if (desc.points) {
        points.reserve(desc.points->size());
        for (const Vector3& p : *desc.points) points.push_back(ToBt(p * scale));
    }
    std::sort(points.begin(), points.end(), [](const btVector3& a, const btVector3& b) {
        if (a.x() != b.x()) return a.x() < b.x();
        if (a.y() != b.y()) return a.y() < b.y();
        return a.z() < b.z();
    });
    points.erase(std::unique(points.begin(), points.end()), points.end());
    if (points.empty()) return std::make_unique<btSphereShape>(MIN_SIZE);
    auto hull = std::make_unique<btConvexHullShape>(&points[0].x(), static_cast<int>(points.size()),
                                                    static_cast<int>(sizeof(btVector3)));
    if (points.size() > 24) {
        btShapeHull reducer(hull.get());
        if (reducer.buildHull(0) && reducer.numVertices() > 3) {
            hull = std::make_unique<btConvexHullShape>(
                &reducer.getVertexPointer()->x(), reducer.numVertices(), static_cast<int>(sizeof(btVector3)));
        }
    }
    hull->setMargin(0.005f);
    hull->recalcLocalAabb();
    return hull;
}

template <class F>
void SendTo(GameObject* object, const char* what, F&& call) {
    if (!object || object->IsDestroyPending()) return;
    for (size_t i = 0; i < object->ComponentCount(); ++i) {
        Component* c = object->GetComponentAt(i);
        try {
            call(c);
        } catch (const std::exception& e) {
            Log::Exception(std::string(what) + " of " + c->TypeName() + " on " + object->Name() + ": " +
                           e.what());
        } catch (...) {
            Log::Exception(std::string(what) + " of " + c->TypeName() + " on " + object->Name() +
                           ": unknown error");
        }
    }
}

} // namespace

struct PhysicsWorld::Impl {
    PhysicsWorld* owner = nullptr;
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    PairFilter filter;
    Vector3 gravity{0, -9.81f, 0};

    std::vector<std::unique_ptr<PhysicsBody>> bodies;
    std::vector<PhysicsBody*> writeOrder;
    bool orderDirty = false;
    std::vector<std::unique_ptr<PhysicsColliderEntry>> slots;
    std::vector<uint32_t> freeSlots;
    std::vector<PhysicsColliderEntry*> statics;
    std::vector<std::unique_ptr<PhysicsJointEntry>> joints;

    std::vector<PhysicsBody*> queuedBodies;
    std::vector<PhysicsColliderEntry*> queuedColliders;
    std::vector<PhysicsJointEntry*> queuedJoints;
    std::vector<PhysicsColliderEntry*> toResolve;
    std::vector<std::unique_ptr<btCollisionShape>> retired;
    std::vector<PhysicsColliderEntry*> solidScratch;
    std::vector<PhysicsBody*> written;

    // One touching collider pair; a and b are slots with a < b, points oriented for a.
    struct Pair {
        uint64_t key;
        uint32_t a, b;
        bool trigger;
        uint32_t pointBegin, pointCount;
        btVector3 impulseOnA;
        bool operator<(const Pair& o) const { return key < o.key; }
    };
    struct Point {
        btVector3 point;
        btVector3 normalOnA;
        float separation;
    };
    enum EventKind : uint8_t { ENTER, STAY, EXIT };
    struct Event {
        EventKind kind;
        bool trigger;
        uint32_t a, b;
        Handle<Collider> ha, hb;
        uint32_t pointBegin, pointCount;
        btVector3 impulseOnA;
        btVector3 relativeVelocityForA;
    };
    struct BreakEvent {
        Handle<Joint> joint;
        float force;
    };
    std::vector<Pair> pairs, current;
    std::vector<Point> points;
    std::vector<Event> events;
    std::vector<BreakEvent> breaks;
    std::vector<ContactPoint> contactScratch;
    std::vector<Event> removalExits;
    float dampingDt = 0;

    Impl() {
        world.getPairCache()->setOverlapFilterCallback(&filter);
        world.setGravity(ToBt(gravity));
        world.getDispatchInfo().m_useContinuous = true;
        // The mainstream engine's default solver iteration count.
        world.getSolverInfo().m_numIterations = SOLVER_ITERATIONS;
    }

    ~Impl() {
        for (auto& j : joints)
            if (j->constraint) world.removeConstraint(j->constraint.get());
        for (auto& b : bodies)
            if (b->inWorld) world.removeRigidBody(b->rb.get());
        for (auto& e : slots)
            if (e && e->objectInWorld) world.removeRigidBody(e->object.get());
    }

    // ---- registration -------------------------------------------------------------------

    PhysicsBody* FindBodyFor(Collider* c) {
        for (Transform* t = c->transform(); t; t = t->Parent()) {
            GameObject* go = t->gameObject();
            for (size_t i = 0; i < go->ComponentCount(); ++i)
                if (auto* rb = dynamic_cast<Rigidbody*>(go->GetComponentAt(i)); rb && rb->body_)
                    return rb->body_.ptr;
        }
        return nullptr;
    }

    void QueueBody(PhysicsBody* b) {
        if (b->queued) return;
        b->queued = true;
        queuedBodies.push_back(b);
    }
    void QueueCollider(PhysicsColliderEntry* e) {
        if (e->body) {
            QueueBody(e->body);
            return;
        }
        if (e->queued) return;
        e->queued = true;
        queuedColliders.push_back(e);
    }
    void QueueJoint(PhysicsJointEntry* j) {
        if (j->queued) return;
        j->queued = true;
        queuedJoints.push_back(j);
    }

    void RemoveObject(PhysicsColliderEntry* e) {
        if (e->objectInWorld) world.removeRigidBody(e->object.get());
        e->objectInWorld = false;
    }

    // Moves a collider to the body it now belongs to (or makes it static).
    void Attach(PhysicsColliderEntry* e, PhysicsBody* body) {
        if (e->body == body && (body || std::find(statics.begin(), statics.end(), e) != statics.end()))
            return;
        if (e->body) {
            auto& list = e->body->colliders;
            list.erase(std::remove(list.begin(), list.end(), e), list.end());
            QueueBody(e->body);
        } else {
            statics.erase(std::remove(statics.begin(), statics.end(), e), statics.end());
        }
        RemoveObject(e);
        e->body = body;
        e->parent = e->component->transform()->Parent();
        e->seenVersion = 0;
        if (body) {
            body->colliders.push_back(e);
            QueueBody(body);
        } else {
            statics.push_back(e);
            QueueCollider(e);
        }
    }

    void AddBody(Rigidbody* component) {
        if (component->body_) return;
        auto owned = std::make_unique<PhysicsBody>();
        PhysicsBody* b = owned.get();
        b->kind = PhysicsTag::BODY;
        b->component = component;
        b->kinematic = component->isKinematic;
        btRigidBody::btRigidBodyConstructionInfo info(component->mass, nullptr, &b->empty);
        b->rb = std::make_unique<btRigidBody>(info);
        b->rb->setUserPointer(static_cast<PhysicsTag*>(b));
        b->rb->setLinearVelocity(ToBt(component->pendingVelocity_));
        b->rb->setAngularVelocity(ToBt(component->pendingAngularVelocity_));
        b->parent = component->transform()->Parent();
        component->body_.ptr = b;
        bodies.push_back(std::move(owned));
        writeOrder.push_back(b);
        orderDirty = true;
        // Colliders below that had no nearer body now belong to this one.
        std::vector<Collider*> below = component->gameObject()->GetComponentsInChildren<Collider>();
        for (Collider* c : below)
            if (c->entry_) Attach(c->entry_.ptr, FindBodyFor(c));
        RebuildBody(b);
    }

    void RemoveBody(Rigidbody* component) {
        PhysicsBody* b = component->body_.ptr;
        if (!b) return;
        for (PhysicsJointEntry* j : std::vector<PhysicsJointEntry*>(b->joints)) DropConstraint(j);
        if (b->inWorld) world.removeRigidBody(b->rb.get());
        b->inWorld = false;
        component->pendingVelocity_ = FromBt(b->rb->getLinearVelocity());
        component->pendingAngularVelocity_ = FromBt(b->rb->getAngularVelocity());
        component->body_.ptr = nullptr;
        std::vector<PhysicsColliderEntry*> orphans = b->colliders;
        for (PhysicsColliderEntry* e : orphans) {
            RemoveObject(e);
            Attach(e, FindBodyFor(e->component));
        }
        queuedBodies.erase(std::remove(queuedBodies.begin(), queuedBodies.end(), b), queuedBodies.end());
        writeOrder.erase(std::remove(writeOrder.begin(), writeOrder.end(), b), writeOrder.end());
        if (b->compound) retired.push_back(std::move(b->compound));
        auto it = std::find_if(bodies.begin(), bodies.end(), [b](const auto& p) { return p.get() == b; });
        if (it != bodies.end()) bodies.erase(it);
    }

    void AddCollider(Collider* component) {
        if (component->entry_) return;
        uint32_t slot;
        if (!freeSlots.empty()) {
            slot = freeSlots.back();
            freeSlots.pop_back();
        } else {
            slot = static_cast<uint32_t>(slots.size());
            slots.emplace_back();
        }
        slots[slot] = std::make_unique<PhysicsColliderEntry>();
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

    void RemoveCollider(Collider* component) {
        PhysicsColliderEntry* e = component->entry_.ptr;
        if (!e) return;
        // End its contacts first, while both sides still resolve.
        removalExits.clear();
        size_t out = 0;
        for (size_t i = 0; i < pairs.size(); ++i) {
            const Pair& p = pairs[i];
            if (p.a == e->slot || p.b == e->slot) {
                Event ev{};
                ev.kind = EXIT;
                ev.trigger = p.trigger;
                ev.a = p.a;
                ev.b = p.b;
                ev.ha = slots[p.a]->handle;
                ev.hb = slots[p.b]->handle;
                removalExits.push_back(ev);
            } else {
                pairs[out++] = p;
            }
        }
        pairs.resize(out);
        std::vector<Event> exits;
        exits.swap(removalExits);
        for (const Event& ev : exits) Dispatch(ev);

        if (e->body) {
            auto& list = e->body->colliders;
            list.erase(std::remove(list.begin(), list.end(), e), list.end());
            QueueBody(e->body);
        } else {
            statics.erase(std::remove(statics.begin(), statics.end(), e), statics.end());
        }
        RemoveObject(e);
        queuedColliders.erase(std::remove(queuedColliders.begin(), queuedColliders.end(), e),
                              queuedColliders.end());
        toResolve.erase(std::remove(toResolve.begin(), toResolve.end(), e), toResolve.end());
        if (e->shape) retired.push_back(std::move(e->shape));
        component->entry_.ptr = nullptr;
        uint32_t slot = e->slot;
        slots[slot].reset();
        freeSlots.push_back(slot);
    }

    // ---- shapes and bodies ----------------------------------------------------------------

    // Refreshes the collider's pose (relative to `frame`) and rebuilds its shape when needed.
    void PrepareCollider(PhysicsColliderEntry* e, const btTransform& frameInverse) {
        Collider* c = e->component;
        Transform* t = c->transform();
        ColliderShape desc = c->Shape();
        Vector3 scale = t->LossyScale();
        btTransform world(ToBt(t->Rotation()), ToBt(t->TransformPoint(desc.center)));
        e->local = frameInverse * world;
        if (!e->shape || e->shapeDirty || scale != e->scale) {
            if (e->shape) retired.push_back(std::move(e->shape));
            e->shape = BuildShape(desc, scale);
            e->shape->setUserPointer(static_cast<PhysicsTag*>(e));
            e->scale = scale;
            e->shapeDirty = false;
        }
        e->trigger = c->isTrigger;
        e->layer = c->gameObject()->Layer();
        e->seenVersion = t->Version();
        e->parent = t->Parent();
    }

    void PlaceObject(PhysicsColliderEntry* e, const btTransform& pose, bool riding) {
        if (!e->object) {
            btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, e->shape.get());
            e->object = std::make_unique<btRigidBody>(info);
            e->object->setUserPointer(static_cast<PhysicsTag*>(e));
        }
        btRigidBody* o = e->object.get();
        o->setCollisionShape(e->shape.get());
        int flags = o->getCollisionFlags() &
                    ~(btCollisionObject::CF_NO_CONTACT_RESPONSE | btCollisionObject::CF_KINEMATIC_OBJECT |
                      btCollisionObject::CF_STATIC_OBJECT);
        if (e->trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
        // A trigger riding on a body moves with it every step, like a kinematic body.
        flags |= riding ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
        o->setCollisionFlags(flags);
        o->setFriction(e->component->friction);
        o->setRestitution(e->component->bounciness);
        if (e->trigger || riding) o->setActivationState(DISABLE_DEACTIVATION);
        o->setWorldTransform(pose);
        o->setInterpolationWorldTransform(pose);
        if (!e->objectInWorld) {
            world.addRigidBody(o, btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
            e->objectInWorld = true;
        } else {
            world.updateSingleAabb(o);
        }
    }

    void RebuildStatic(PhysicsColliderEntry* e) {
        RemoveObject(e);
        PrepareCollider(e, btTransform::getIdentity());
        PlaceObject(e, e->local, false);
    }

    void ApplyDamping(PhysicsBody* b, float dt) {
        Rigidbody* c = b->component;
        // Bullet scales velocity by (1 - d)^dt; the mainstream drag by 1 / (1 + dt * drag).
        auto convert = [dt](float drag) {
            if (drag <= 0 || dt <= 0) return 0.0f;
            float perStep = 1.0f / (1.0f + dt * drag);
            return std::clamp(1.0f - std::pow(perStep, 1.0f / dt), 0.0f, 1.0f);
        };
        b->rb->setDamping(convert(c->drag), convert(c->angularDrag));
        b->dampingDt = dt;
    }

    void RebuildBody(PhysicsBody* b) {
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
                RemoveObject(e);
            }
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
        if (solidScratch.size() == 1 && solidScratch[0]->local.getRotation().getAngleShortestPath() < 1e-4f) {
            shape = solidScratch[0]->shape.get();
            com = solidScratch[0]->local.getOrigin();
            solidScratch[0]->inBody.setIdentity();
        } else if (!solidScratch.empty()) {
            float total = 0;
            for (PhysicsColliderEntry* e : solidScratch) {
                float v = AabbVolume(e->shape.get());
                com += e->local.getOrigin() * v;
                total += v;
            }
            com /= total;
            b->compound = std::make_unique<btCompoundShape>(solidScratch.size() > 8);
            for (PhysicsColliderEntry* e : solidScratch) {
                e->inBody = btTransform(e->local.getBasis(), e->local.getOrigin() - com);
                b->compound->addChildShape(e->inBody, e->shape.get());
            }
            shape = b->compound.get();
        }
        b->solid = !solidScratch.empty();
        b->com = com;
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
            float mass = std::max(c->mass, 1e-7f);
            btVector3 inertia(0, 0, 0);
            if (b->solid) shape->calculateLocalInertia(mass, inertia);
            if (inertia.isZero()) inertia.setValue(0.1f * mass, 0.1f * mass, 0.1f * mass);
            rb->setMassProps(mass, inertia);
            // Released kinematic bodies start at rest, as in the mainstream engine.
            if (wasKinematic) {
                rb->setLinearVelocity(btVector3(0, 0, 0));
                rb->setAngularVelocity(btVector3(0, 0, 0));
            }
            rb->forceActivationState(ACTIVE_TAG);
            rb->setDeactivationTime(0);
        }
        rb->setFlags(c->useGravity ? 0 : BT_DISABLE_WORLD_GRAVITY);
        rb->setGravity(c->useGravity && !b->kinematic ? ToBt(gravity) : btVector3(0, 0, 0));
        rb->updateInertiaTensor();
        if (b->solid) {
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
            rb->setCcdMotionThreshold(continuous ? smallest * 0.5f : smallest);
            rb->setCcdSweptSphereRadius(smallest * 0.8f);
        } else {
            rb->setCcdMotionThreshold(0);
        }

        btTransform pose = objectPose * btTransform(btQuaternion::getIdentity(), com);
        rb->setWorldTransform(pose);
        rb->setInterpolationWorldTransform(pose);
        rb->setCenterOfMassTransform(pose);
        b->curPos = b->prevPos = objectPose.getOrigin();
        b->curRot = b->prevRot = objectPose.getRotation();
        world.addRigidBody(rb, btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
        b->inWorld = true;
        b->seenVersion = t->Version();
        for (PhysicsColliderEntry* e : b->colliders)
            if (e->trigger) PlaceObject(e, objectPose * e->local, true);
        for (PhysicsJointEntry* j : b->joints) ApplyFrames(j);
    }

    btTransform ObjectPose(const PhysicsBody* b) const {
        const btTransform& w = b->rb->getWorldTransform();
        return btTransform(w.getBasis(), w.getOrigin() - w.getBasis() * b->com);
    }

    // ---- joints ---------------------------------------------------------------------------

    void AddJoint(Joint* component) {
        if (component->entry_) return;
        auto owned = std::make_unique<PhysicsJointEntry>();
        PhysicsJointEntry* j = owned.get();
        j->component = component;
        j->handle.Reset(component);
        component->entry_.ptr = j;
        joints.push_back(std::move(owned));
        QueueJoint(j);
    }

    void DropConstraint(PhysicsJointEntry* j) {
        if (j->constraint) {
            world.removeConstraint(j->constraint.get());
            j->constraint.reset();
        }
        for (PhysicsBody* b : {j->a, j->b})
            if (b) b->joints.erase(std::remove(b->joints.begin(), b->joints.end(), j), b->joints.end());
        j->a = j->b = nullptr;
        if (!j->broken) QueueJoint(j);
    }

    void RemoveJoint(Joint* component) {
        PhysicsJointEntry* j = component->entry_.ptr;
        if (!j) return;
        j->broken = true;
        DropConstraint(j);
        queuedJoints.erase(std::remove(queuedJoints.begin(), queuedJoints.end(), j), queuedJoints.end());
        component->entry_.ptr = nullptr;
        auto it = std::find_if(joints.begin(), joints.end(), [j](const auto& p) { return p.get() == j; });
        if (it != joints.end()) joints.erase(it);
    }

    static btMatrix3x3 JointBasis(const Vector3& axis, const Vector3& secondary) {
        btVector3 x = ToBt(axis);
        if (x.length2() < 1e-12f) x.setValue(1, 0, 0);
        x.normalize();
        btVector3 z = x.cross(ToBt(secondary));
        if (z.length2() < 1e-12f) {
            btVector3 other = std::fabs(x.x()) < 0.9f ? btVector3(1, 0, 0) : btVector3(0, 1, 0);
            z = x.cross(other);
        }
        z.normalize();
        btVector3 y = z.cross(x);
        return btMatrix3x3(x.x(), y.x(), z.x(), x.y(), y.y(), z.y(), x.z(), y.z(), z.z());
    }

    // Bullet frames from the stored object-space frames, for the bodies' current centres of
    // mass and scales.
    void ApplyFrames(PhysicsJointEntry* j) {
        if (!j->constraint) return;
        Joint* c = j->component;
        btTransform fa = j->frameA, fb = j->frameB;
        fa.setOrigin(ToBt(c->anchor * j->a->component->transform()->LossyScale()) - j->a->com);
        if (j->b)
            fb.setOrigin(ToBt(c->connectedAnchor * j->b->component->transform()->LossyScale()) - j->b->com);
        else
            fb.setOrigin(ToBt(c->connectedAnchor));
        j->constraint->setFrames(fa, fb);
    }

    void ApplySetup(PhysicsJointEntry* j) {
        btGeneric6DofSpring2Constraint* k = j->constraint.get();
        JointSetup s = j->component->Setup();
        for (int i = 0; i < 3; ++i) {
            switch (s.linear[i]) {
            case JointMotion::Locked:
                k->setLimit(i, 0, 0);
                break;
            case JointMotion::Limited:
                k->setLimit(i, -s.linearLimit, s.linearLimit);
                break;
            case JointMotion::Free:
                k->setLimit(i, 1, -1);
                break;
            }
        }
        btVector3 target;
        btGeneric6DofSpring2Constraint::matrixToEulerXYZ(btMatrix3x3(ToBt(s.targetRotation)), target);
        for (int i = 0; i < 3; ++i) {
            // Bullet measures the connected frame against this one: the opposite sense.
            float lo = -s.angularHigh[i] * Mathf::DEG2RAD, hi = -s.angularLow[i] * Mathf::DEG2RAD;
            if (i == 1) {
                lo = std::max(lo, -1.55f);
                hi = std::min(hi, 1.55f);
            }
            switch (s.angular[i]) {
            case JointMotion::Locked:
                k->setLimit(3 + i, 0, 0);
                break;
            case JointMotion::Limited:
                k->setLimit(3 + i, std::min(lo, hi), std::max(lo, hi));
                break;
            case JointMotion::Free:
                k->setLimit(3 + i, 1, -1);
                break;
            }
            const JointDrive& d = i == 0 ? s.angularXDrive : s.angularYZDrive;
            bool drive =
                s.angular[i] != JointMotion::Locked && (d.positionSpring > 0 || d.positionDamper > 0);
            k->enableSpring(3 + i, drive);
            if (drive) {
                k->setStiffness(3 + i, d.positionSpring);
                k->setDamping(3 + i, d.positionDamper);
                k->setEquilibriumPoint(3 + i, target[i]);
            }
        }
        j->setupDirty = false;
    }

    // Creates the constraint once both bodies are simulated; false while waiting for them.
    bool BuildJoint(PhysicsJointEntry* j) {
        if (j->broken) return true;
        Joint* c = j->component;
        if (j->constraint) {
            if (j->setupDirty) ApplySetup(j);
            return true;
        }
        Rigidbody* own = c->GetComponent<Rigidbody>();
        if (!own || !own->body_) return false;
        Rigidbody* other = c->connectedBody.Get();
        if (other && !other->body_) return false;
        PhysicsBody* a = own->body_.ptr;
        PhysicsBody* b = other ? other->body_.ptr : nullptr;
        if (a == b) {
            Log::Warning("Joint on " + c->Name() + " is connected to its own body; ignored");
            return true;
        }
        if (!j->framesSet) {
            JointSetup s = c->Setup();
            btMatrix3x3 basis = JointBasis(c->axis, s.secondaryAxis);
            Transform* ta = c->transform();
            btMatrix3x3 world = btMatrix3x3(ToBt(ta->Rotation())) * basis;
            j->frameA.setBasis(basis);
            j->frameB.setBasis(b ? btMatrix3x3(ToBt(other->transform()->Rotation())).transpose() * world
                                 : world);
            if (c->autoConfigureConnectedAnchor) {
                Vector3 worldAnchor = ta->TransformPoint(c->anchor);
                c->connectedAnchor = b ? other->transform()->InverseTransformPoint(worldAnchor) : worldAnchor;
            }
            j->framesSet = true;
        }
        j->a = a;
        j->b = b;
        j->constraint = std::make_unique<btGeneric6DofSpring2Constraint>(
            *a->rb, b ? *b->rb : btTypedConstraint::getFixedBody(), btTransform::getIdentity(),
            btTransform::getIdentity(), RO_XYZ);
        j->constraint->setJointFeedback(&j->feedback);
        j->feedback = btJointFeedback();
        ApplyFrames(j);
        ApplySetup(j);
        world.addConstraint(j->constraint.get(), !c->enableCollision);
        a->joints.push_back(j);
        if (b) b->joints.push_back(j);
        a->rb->activate(true);
        if (b) b->rb->activate(true);
        return true;
    }

    // ---- the step -------------------------------------------------------------------------

    void Flush() {
        for (size_t i = 0; i < toResolve.size(); ++i) {
            PhysicsColliderEntry* e = toResolve[i];
            Attach(e, FindBodyFor(e->component));
        }
        toResolve.clear();
        for (size_t i = 0; i < queuedBodies.size(); ++i) {
            PhysicsBody* b = queuedBodies[i];
            b->queued = false;
            RebuildBody(b);
        }
        queuedBodies.clear();
        for (size_t i = 0; i < queuedColliders.size(); ++i) {
            PhysicsColliderEntry* e = queuedColliders[i];
            e->queued = false;
            if (!e->body) RebuildStatic(e);
        }
        queuedColliders.clear();
        size_t keep = 0;
        for (size_t i = 0; i < queuedJoints.size(); ++i) {
            PhysicsJointEntry* j = queuedJoints[i];
            if (BuildJoint(j))
                j->queued = false;
            else
                queuedJoints[keep++] = j;
        }
        queuedJoints.resize(keep);
        retired.clear();
    }

    // Picks up what game code changed since the last step: moved transforms, layers, flags.
    void Sync(float dt) {
        for (auto& owned : bodies) {
            PhysicsBody* b = owned.get();
            Transform* t = b->component->transform();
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
                if (ct != t && ct->Parent() != e->parent) {
                    toResolve.push_back(e);
                    continue;
                }
                if (c->gameObject()->Layer() != e->layer || c->isTrigger != e->trigger) dirty = true;
                uint32_t cv = ct->Version();
                if (cv == e->seenVersion) continue;
                e->seenVersion = cv;
                if (ct->LossyScale() != e->scale) {
                    dirty = true;
                } else if (ct != t) {
                    btTransform world(ToBt(ct->Rotation()), ToBt(ct->TransformPoint(c->Shape().center)));
                    btTransform local = PoseOf(t).inverse() * world;
                    if ((local.getOrigin() - e->local.getOrigin()).length2() > 1e-10f ||
                        local.getRotation().angleShortestPath(e->local.getRotation()) > 1e-5f)
                        dirty = true;
                }
            }
            if (dirty) {
                QueueBody(b);
                continue;
            }
            if (moved) {
                b->seenVersion = version;
                btTransform pose = PoseOf(t) * btTransform(btQuaternion::getIdentity(), b->com);
                b->rb->setWorldTransform(pose);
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
            if (ct->LossyScale() != e->scale) {
                QueueCollider(e);
                continue;
            }
            e->seenVersion = cv;
            e->local = btTransform(ToBt(ct->Rotation()), ToBt(ct->TransformPoint(c->Shape().center)));
            if (e->object) {
                e->object->setWorldTransform(e->local);
                if (e->objectInWorld) world.updateSingleAabb(e->object.get());
            }
        }
        Flush();
        for (auto& owned : bodies) {
            PhysicsBody* b = owned.get();
            btRigidBody* rb = b->rb.get();
            if (b->kinematic) {
                b->preStepVelocity = dt > 0 ? (rb->getWorldTransform().getOrigin() -
                                               rb->getInterpolationWorldTransform().getOrigin()) /
                                                  dt
                                            : btVector3(0, 0, 0);
            } else {
                b->preStepVelocity = rb->getLinearVelocity();
            }
            if (b->hasTriggers) {
                btTransform pose = ObjectPose(b);
                for (PhysicsColliderEntry* e : b->colliders)
                    if (e->trigger && e->object) e->object->setWorldTransform(pose * e->local);
            }
        }
    }

    void SortWriteOrder() {
        if (!orderDirty) return;
        orderDirty = false;
        for (PhysicsBody* b : writeOrder) {
            int depth = 0;
            for (Transform* t = b->component->transform()->Parent(); t; t = t->Parent()) ++depth;
            b->depth = depth;
        }
        std::stable_sort(writeOrder.begin(), writeOrder.end(),
                         [](const PhysicsBody* x, const PhysicsBody* y) { return x->depth < y->depth; });
    }

    // Writes simulated poses back, parents before children so a parent's move cannot shift a
    // child already written; then records the versions this produced.
    void WriteBack() {
        SortWriteOrder();
        written.clear();
        for (PhysicsBody* b : writeOrder) {
            if (b->kinematic || !b->inWorld) continue;
            btRigidBody* rb = b->rb.get();
            if (!rb->isActive()) {
                b->prevPos = b->curPos;
                b->prevRot = b->curRot;
                continue;
            }
            float maxSpin = b->component->maxAngularVelocity;
            btVector3 w = rb->getAngularVelocity();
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
        for (PhysicsBody* b : written) RecordVersions(b);
    }

    static void RecordVersions(PhysicsBody* b) {
        b->seenVersion = b->component->transform()->Version();
        for (PhysicsColliderEntry* e : b->colliders) e->seenVersion = e->component->transform()->Version();
    }

    void CheckJoints() {
        breaks.clear();
        for (auto& owned : joints) {
            PhysicsJointEntry* j = owned.get();
            if (!j->constraint) continue;
            Joint* c = j->component;
            btVector3 f = j->feedback.m_appliedForceBodyA, tq = j->feedback.m_appliedTorqueBodyA;
            c->currentForce_ = FromBt(f);
            c->currentTorque_ = FromBt(tq);
            float force = f.length(), torque = tq.length();
            bool breakByForce = c->breakForce <= 0 || force > c->breakForce;
            bool breakByTorque = c->breakTorque <= 0 || torque > c->breakTorque;
            if (!breakByForce && !breakByTorque) continue;
            j->broken = true;
            DropConstraint(j);
            breaks.push_back({j->handle, force});
        }
    }

    PhysicsColliderEntry* Live(uint32_t slot, const Handle<Collider>& h) const {
        Collider* c = h.Get();
        if (!c || !c->entry_ || slot >= slots.size()) return nullptr;
        return slots[slot].get() == c->entry_.ptr ? c->entry_.ptr : nullptr;
    }

    void GatherContacts() {
        current.clear();
        points.clear();
        int manifolds = dispatcher.getNumManifolds();
        for (int m = 0; m < manifolds; ++m) {
            btPersistentManifold* manifold = dispatcher.getManifoldByIndexInternal(m);
            int n = manifold->getNumContacts();
            if (n == 0) continue;
            const btCollisionObject* o0 = manifold->getBody0();
            const btCollisionObject* o1 = manifold->getBody1();
            for (int i = 0; i < n; ++i) {
                const btManifoldPoint& p = manifold->getContactPoint(i);
                // A point the solver already pushed on is a contact even while still apart: a fast
                // body is slowed in the step it reaches the other, and the enter belongs to that step.
                if (p.getDistance() > CONTACT_OFFSET && p.getAppliedImpulse() <= 0) continue;
                PhysicsColliderEntry* e0 = ColliderOf(o0, p.m_index0);
                PhysicsColliderEntry* e1 = ColliderOf(o1, p.m_index1);
                if (!e0 || !e1 || e0 == e1) continue;
                bool swap = e0->slot > e1->slot;
                uint32_t a = swap ? e1->slot : e0->slot, b = swap ? e0->slot : e1->slot;
                uint64_t key = (uint64_t(a) << 32) | b;
                bool trigger = e0->trigger || e1->trigger;
                if (current.empty() || current.back().key != key ||
                    current.back().pointBegin + current.back().pointCount != points.size()) {
                    current.push_back(
                        {key, a, b, trigger, static_cast<uint32_t>(points.size()), 0, btVector3(0, 0, 0)});
                }
                Pair& pair = current.back();
                if (trigger) continue;
                // Bullet's normal points from body 1 toward body 0.
                btVector3 normalOnA = swap ? -p.m_normalWorldOnB : p.m_normalWorldOnB;
                points.push_back(
                    {(p.getPositionWorldOnA() + p.getPositionWorldOnB()) * 0.5f, normalOnA, p.getDistance()});
                ++pair.pointCount;
                pair.impulseOnA += normalOnA * p.getAppliedImpulse();
            }
        }
        std::sort(current.begin(), current.end());
        // Several manifolds of one pair merge into one record (their points stay where they are
        // only when adjacent; otherwise the first group speaks for the pair).
        size_t out = 0;
        for (size_t i = 0; i < current.size(); ++i) {
            if (out > 0 && current[out - 1].key == current[i].key) {
                Pair& kept = current[out - 1];
                kept.impulseOnA += current[i].impulseOnA;
                if (kept.pointBegin + kept.pointCount == current[i].pointBegin)
                    kept.pointCount += current[i].pointCount;
                continue;
            }
            current[out++] = current[i];
        }
        current.resize(out);
    }

    btVector3 VelocityOf(const PhysicsColliderEntry* e) const {
        return e->body ? e->body->preStepVelocity : btVector3(0, 0, 0);
    }

    void BuildEvents() {
        events.clear();
        auto make = [this](EventKind kind, const Pair& p) {
            Event ev{};
            ev.kind = kind;
            ev.trigger = p.trigger;
            ev.a = p.a;
            ev.b = p.b;
            ev.ha = slots[p.a]->handle;
            ev.hb = slots[p.b]->handle;
            if (kind != EXIT) {
                ev.pointBegin = p.pointBegin;
                ev.pointCount = p.pointCount;
                ev.impulseOnA = p.impulseOnA;
                ev.relativeVelocityForA = VelocityOf(slots[p.b].get()) - VelocityOf(slots[p.a].get());
            }
            events.push_back(ev);
        };
        size_t i = 0, k = 0;
        while (i < pairs.size() || k < current.size()) {
            if (k >= current.size() || (i < pairs.size() && pairs[i].key < current[k].key)) {
                make(EXIT, pairs[i++]);
            } else if (i >= pairs.size() || current[k].key < pairs[i].key) {
                make(ENTER, current[k++]);
            } else {
                make(STAY, current[k++]);
                ++i;
            }
        }
        pairs.swap(current);
    }

    void SendSide(const Event& ev, PhysicsColliderEntry* self, PhysicsColliderEntry* other, bool isA) {
        GameObject* selfObject = self->component->gameObject();
        GameObject* bodyObject = self->body ? self->body->component->gameObject() : nullptr;
        if (bodyObject == selfObject) bodyObject = nullptr;
        Collider* otherCollider = other->component;
        if (ev.trigger) {
            auto call = [&](Component* c) {
                if (ev.kind == ENTER)
                    c->OnTriggerEnter(otherCollider);
                else if (ev.kind == STAY)
                    c->OnTriggerStay(otherCollider);
                else
                    c->OnTriggerExit(otherCollider);
            };
            const char* what = ev.kind == ENTER  ? "OnTriggerEnter"
                               : ev.kind == STAY ? "OnTriggerStay"
                                                 : "OnTriggerExit";
            SendTo(selfObject, what, call);
            SendTo(bodyObject, what, call);
            return;
        }
        Collision collision;
        collision.collider = otherCollider;
        collision.rigidbody = other->body ? other->body->component : nullptr;
        collision.gameObject =
            collision.rigidbody ? collision.rigidbody->gameObject() : otherCollider->gameObject();
        collision.transform = collision.gameObject->transform();
        float sign = isA ? 1.0f : -1.0f;
        collision.relativeVelocity = FromBt(ev.relativeVelocityForA * sign);
        collision.impulse = FromBt(ev.impulseOnA * sign);
        contactScratch.clear();
        for (uint32_t i = 0; i < ev.pointCount; ++i) {
            const Point& p = points[ev.pointBegin + i];
            contactScratch.push_back(
                {FromBt(p.point), FromBt(p.normalOnA * sign), self->component, otherCollider, p.separation});
        }
        collision.contacts = contactScratch.data();
        collision.contactCount = static_cast<int>(contactScratch.size());
        auto call = [&](Component* c) {
            if (ev.kind == ENTER)
                c->OnCollisionEnter(collision);
            else if (ev.kind == STAY)
                c->OnCollisionStay(collision);
            else
                c->OnCollisionExit(collision);
        };
        const char* what = ev.kind == ENTER  ? "OnCollisionEnter"
                           : ev.kind == STAY ? "OnCollisionStay"
                                             : "OnCollisionExit";
        SendTo(selfObject, what, call);
        SendTo(bodyObject, what, call);
    }

    void Dispatch(const Event& ev) {
        PhysicsColliderEntry* a = Live(ev.a, ev.ha);
        PhysicsColliderEntry* b = Live(ev.b, ev.hb);
        if (!a || !b) return;
        SendSide(ev, a, b, true);
        // The first side's callbacks may have removed either collider.
        a = Live(ev.a, ev.ha);
        b = Live(ev.b, ev.hb);
        if (!a || !b) return;
        SendSide(ev, b, a, false);
    }

    void DispatchAll() {
        for (size_t i = 0; i < events.size(); ++i) {
            const Event& ev = events[i];
            // A callback may have ended this pair already (a collider removed or disabled).
            if (ev.kind != EXIT &&
                !std::binary_search(pairs.begin(), pairs.end(),
                                    Pair{(uint64_t(ev.a) << 32) | ev.b, 0, 0, false, 0, 0, {}}))
                continue;
            Dispatch(ev);
        }
        for (const BreakEvent& br : breaks) {
            Joint* joint = br.joint.Get();
            if (!joint) continue;
            GameObject* object = joint->gameObject();
            float force = br.force;
            SendTo(object, "OnJointBreak", [force](Component* c) { c->OnJointBreak(force); });
            if (Joint* still = br.joint.Get()) Destroy(still);
        }
    }

    void Step(float dt) {
        Sync(dt);
        world.stepSimulation(dt, 0, dt);
        WriteBack();
        CheckJoints();
        GatherContacts();
        BuildEvents();
        DispatchAll();
    }

    void Interpolate() {
        float t = Mathf::Clamp01(Time::FixedStepFraction());
        for (PhysicsBody* b : writeOrder) {
            if (b->kinematic || !b->inWorld ||
                b->component->interpolation != RigidbodyInterpolation::Interpolate)
                continue;
            btVector3 pos = b->prevPos.lerp(b->curPos, t);
            btQuaternion rot = b->prevRot.slerp(b->curRot, t);
            b->component->transform()->SetPositionAndRotation(FromBt(pos), FromBt(rot));
            RecordVersions(b);
        }
    }

    // ---- queries --------------------------------------------------------------------------

    static bool HitsTriggers(QueryTriggerInteraction q) {
        return q == QueryTriggerInteraction::Collide ||
               (q == QueryTriggerInteraction::UseGlobal && Physics::QueriesHitTriggers());
    }
    static bool Accept(const PhysicsColliderEntry* e, uint32_t mask, bool triggers) {
        if (!e) return false;
        if (e->trigger && !triggers) return false;
        return (mask >> e->layer) & 1u;
    }
    uint32_t queryStamp = 0;
    std::vector<uint32_t> stamps;
};

// ---------------------------------------------------------------------------------------------

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<Impl>()) {
    impl_->owner = this;
    if (!Physics::SettingsLoaded()) Physics::LoadSettings();
    SetGravity(Physics::Gravity());
}

PhysicsWorld::~PhysicsWorld() = default;

PhysicsWorld* PhysicsWorld::Get(Scene* scene) {
    if (!scene) return nullptr;
    if (auto* w = scene->GetSystem<PhysicsWorld>()) return w;
    return static_cast<PhysicsWorld*>(scene->AddSystem(std::make_unique<PhysicsWorld>()));
}

Vector3 PhysicsWorld::Gravity() const {
    return impl_->gravity;
}

void PhysicsWorld::SetGravity(const Vector3& gravity) {
    impl_->gravity = gravity;
    impl_->world.setGravity(ToBt(gravity));
    for (auto& b : impl_->bodies) {
        bool on = b->component->useGravity && !b->kinematic;
        b->rb->setGravity(on ? ToBt(gravity) : btVector3(0, 0, 0));
        b->rb->activate();
    }
}

void PhysicsWorld::FlushPending() {
    impl_->Flush();
}

void PhysicsWorld::Simulate(float dt) {
    impl_->Step(dt);
}

int PhysicsWorld::BodyCount() const {
    return static_cast<int>(impl_->bodies.size());
}

int PhysicsWorld::ContactPairCount() const {
    return static_cast<int>(impl_->pairs.size());
}

void PhysicsWorld::OnFixedStep(float dt) {
    impl_->Step(dt);
}

void PhysicsWorld::OnBeforeUpdate() {
    impl_->Interpolate();
}

void PhysicsWorld::OnComponentDestroyed(Component* component) {
    if (auto* c = dynamic_cast<Collider*>(component))
        impl_->RemoveCollider(c);
    else if (auto* b = dynamic_cast<Rigidbody*>(component))
        impl_->RemoveBody(b);
    else if (auto* j = dynamic_cast<Joint*>(component))
        impl_->RemoveJoint(j);
}

void PhysicsWorld::AddBody(Rigidbody* body) {
    impl_->AddBody(body);
}
void PhysicsWorld::RemoveBody(Rigidbody* body) {
    impl_->RemoveBody(body);
}
void PhysicsWorld::BodyChanged(Rigidbody* body) {
    if (body->body_) impl_->RebuildBody(body->body_.ptr);
}
void PhysicsWorld::AddCollider(Collider* collider) {
    impl_->AddCollider(collider);
}
void PhysicsWorld::RemoveCollider(Collider* collider) {
    impl_->RemoveCollider(collider);
}
void PhysicsWorld::ColliderChanged(Collider* collider) {
    if (PhysicsColliderEntry* e = collider->entry_.ptr) {
        e->shapeDirty = true;
        impl_->QueueCollider(e);
    }
}
void PhysicsWorld::AddJoint(Joint* joint) {
    impl_->AddJoint(joint);
}
void PhysicsWorld::RemoveJoint(Joint* joint) {
    impl_->RemoveJoint(joint);
}
void PhysicsWorld::JointChanged(Joint* joint, bool frames) {
    PhysicsJointEntry* j = joint->entry_.ptr;
    if (!j || j->broken) return;
    if (frames) {
        j->framesSet = false;
        impl_->DropConstraint(j);
    } else {
        j->setupDirty = true;
        impl_->QueueJoint(j);
    }
}

// ---- queries ------------------------------------------------------------------------------

namespace {

struct RayCallback : btCollisionWorld::ClosestRayResultCallback {
    uint32_t mask;
    bool triggers;
    PhysicsColliderEntry* entry = nullptr;
    RayCallback(const btVector3& from, const btVector3& to, uint32_t m, bool t)
        : ClosestRayResultCallback(from, to), mask(m), triggers(t) {}
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        PhysicsColliderEntry* e = ColliderOf(r.m_collisionObject, child);
        if (!e || (e->trigger && !triggers) || !((mask >> e->layer) & 1u)) return m_closestHitFraction;
        entry = e;
        return ClosestRayResultCallback::addSingleResult(r, normalInWorldSpace);
    }
};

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
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                             const btCollisionObjectWrapper* w1, int, int index1) override {
        if (cp.getDistance() > 1e-4f) return 0;
        bool first = w0->getCollisionObject() == query;
        const btCollisionObject* other = first ? w1->getCollisionObject() : w0->getCollisionObject();
        PhysicsColliderEntry* e = ColliderOf(other, first ? index1 : index0);
        if (!e || (e->trigger && !triggers) || !((mask >> e->layer) & 1u)) return 0;
        if ((*stamps)[e->slot] == stamp) return 0;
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
    hit.normal = FromBt(normal.length2() > 0 ? normal.normalized() : normal);
    hit.distance = distance;
    hit.collider = e->component;
    hit.rigidbody = e->body ? e->body->component : nullptr;
    hit.transform = hit.rigidbody ? hit.rigidbody->transform() : e->component->transform();
}

constexpr float MAX_QUERY_DISTANCE = 1e5f;

} // namespace

bool PhysicsWorld::Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit,
                           float maxDistance, uint32_t layerMask, QueryTriggerInteraction triggers) {
    impl_->Flush();
    Vector3 dir = Vec3::Normalized(direction);
    if (Vec3::SqrMagnitude(dir) == 0 || !(maxDistance > 0)) return false;
    float length = std::min(maxDistance, MAX_QUERY_DISTANCE);
    btVector3 from = ToBt(origin), to = ToBt(origin + dir * length);
    RayCallback cb(from, to, layerMask, Impl::HitsTriggers(triggers));
    impl_->world.rayTest(from, to, cb);
    if (!cb.hasHit() || !cb.entry) return false;
    FillHit(hit, cb.entry, cb.m_hitPointWorld, cb.m_hitNormalWorld, cb.m_closestHitFraction * length);
    return true;
}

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
    uint32_t stamp = ++impl_->queryStamp;
    btCollisionObject probe;
    probe.setCollisionShape(&sphere);
    probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(origin)));
    OverlapCallback inside(&probe, layerMask, hitTriggers, stamp, &impl_->stamps, {});
    inside.collect = false;
    impl_->world.contactTest(&probe, inside);

    btTransform from(btQuaternion::getIdentity(), ToBt(origin));
    btTransform to(btQuaternion::getIdentity(), ToBt(origin + dir * length));
    SweepCallback cb(from.getOrigin(), to.getOrigin(), layerMask, hitTriggers, stamp, &impl_->stamps);
    impl_->world.convexSweepTest(&sphere, from, to, cb);
    if (!cb.hasHit() || !cb.entry) return false;
    FillHit(hit, cb.entry, cb.m_hitPointWorld, cb.m_hitNormalWorld, cb.m_closestHitFraction * length);
    return true;
}

int PhysicsWorld::OverlapSphere(const Vector3& position, float radius, std::span<Collider*> results,
                                uint32_t layerMask, QueryTriggerInteraction triggers) {
    impl_->Flush();
    if (results.empty() || !(radius >= 0)) return 0;
    btSphereShape sphere(std::max(radius, MIN_SIZE));
    btCollisionObject probe;
    probe.setCollisionShape(&sphere);
    probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(position)));
    impl_->stamps.resize(impl_->slots.size(), 0);
    OverlapCallback cb(&probe, layerMask, Impl::HitsTriggers(triggers), ++impl_->queryStamp, &impl_->stamps,
                       results);
    impl_->world.contactTest(&probe, cb);
    return cb.count;
}

} // namespace engine
