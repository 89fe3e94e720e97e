// The world's public surface and its step; the work is split by concern into PhysicsBodies,
// PhysicsJoints, PhysicsContacts and PhysicsQueries, around the state in PhysicsWorldImpl.h.
#include "engine/physics/PhysicsWorld.h"

#include "engine/physics/BulletMemory.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorldImpl.h"

#include <algorithm>
#include <chrono>

namespace engine {
namespace {

constexpr int SOLVER_ITERATIONS = 6;

// Here, in the file every program with a physics world links, and ahead of every other static
// constructor: no Bullet object exists yet.
struct BulletMemoryInstaller {
    // Running from a constructor makes the install happen during static initialisation, before
    // main.
    BulletMemoryInstaller() { BulletMemory::Install(); }
};
// Lower priorities run first, and those up to 100 are reserved for the implementation, so 101 is
// the earliest a program may use. Without it the order against static objects in other source
// files would be unspecified.
[[gnu::init_priority(101)]] const BulletMemoryInstaller bulletMemoryInstaller;

// What the pair filter needs to know of one collision object; the defaults stand for an object
// without a tag.
struct Side {
    int layer = 0;
    PhysicsBody* body = nullptr;
    bool dynamic = false;
    bool trigger = false;
    bool solid = true;
};

// The user pointer must have been stored as a PhysicsTag pointer, since `kind` alone decides which
// record the cast goes down to. A body's own object never counts as a trigger; a collider's
// separate object takes `dynamic` from the body it belongs to, if it has one.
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

} // namespace

void DynamicsWorld::createPredictiveContacts(btScalar timeStep) {
    for (int i = 0; i < m_predictiveManifolds.size(); i++)
        m_dispatcher1->releaseManifold(m_predictiveManifolds[i]);
    // The manifolds must be released before this, as it forgets their pointers.
    m_predictiveManifolds.resizeNoInitialize(0);
    // Element 0 of an empty array may not be addressed, hence the check.
    if (m_nonStaticRigidBodies.size() > 0)
        createPredictiveContactsInternal(&m_nonStaticRigidBodies[0], m_nonStaticRigidBodies.size(), timeStep);
}

bool PairFilter::needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const {
    auto* o0 = static_cast<const btCollisionObject*>(p0->m_clientObject);
    auto* o1 = static_cast<const btCollisionObject*>(p1->m_clientObject);
    if (!o0->getUserPointer() || !o1->getUserPointer()) return false;
    Side a = Describe(o0), b = Describe(o1);
    if (!a.solid || !b.solid) return false;
    // Objects of the same body never meet, such as its main shape and one of its own triggers.
    if (a.body && a.body == b.body) return false;
    // With nothing dynamic there is no contact to solve, so only a trigger together with a body is
    // worth a pair. A kinematic body against a static trigger passes; a kinematic body against a
    // static wall, or two static triggers, do not.
    if (!a.dynamic && !b.dynamic) {
        if (!a.trigger && !b.trigger) return false;
        if (!a.body && !b.body) return false;
    }
    // The mask has one bit per layer: if a's mask is binary 101, b passes on layers 0 and 2 and is
    // refused on layer 1.
    return (Physics::GetLayerCollisionMask(a.layer) >> b.layer) & 1u;
}

// An object made for a single collider answers for itself. A body's object needs the child index
// when its shape is a compound, and null comes back when no collider fits.
PhysicsColliderEntry* ColliderOf(const btCollisionObject* object, int childIndex) {
    auto* tag = static_cast<PhysicsTag*>(object->getUserPointer());
    if (!tag) return nullptr;
    if (tag->kind == PhysicsTag::COLLIDER) return static_cast<PhysicsColliderEntry*>(tag);
    auto* b = static_cast<PhysicsBody*>(tag);
    if (b->compound) {
        // An index of -1, or one past the last child, names no child shape.
        if (childIndex < 0 || childIndex >= b->compound->getNumChildShapes()) return nullptr;
        return static_cast<PhysicsColliderEntry*>(b->compound->getChildShape(childIndex)->getUserPointer());
    }
    // Without a compound the child index is ignored and the first collider that is not a trigger
    // answers.
    for (PhysicsColliderEntry* e : b->colliders)
        if (!e->trigger) return e;
    return nullptr;
}

PhysicsWorld::Impl::Impl() {
    // Bullet keeps this pointer, so the filter is a member and lives as long as the Impl.
    world.getPairCache()->setOverlapFilterCallback(&filter);
    world.setGravity(ToBt(gravity));
    world.getDispatchInfo().m_useContinuous = true;
    // The mainstream engine's default solver iteration count.
    world.getSolverInfo().m_numIterations = SOLVER_ITERATIONS;
    // Room for a heavy level's busiest step (a boss's blocks landing, four rigs in a crowd), so
    // that more contacts than any step before allocate no list.
    pairs.reserve(RESERVED_PAIRS);
    current.reserve(RESERVED_PAIRS);
    events.reserve(RESERVED_PAIRS);
    points.reserve(RESERVED_POINTS);
    contactScratch.reserve(RESERVED_POINTS_PER_COLLISION);
    solidScratch.reserve(RESERVED_COLLIDERS_PER_BODY);
    colliderScratch.reserve(RESERVED_COLLIDERS_PER_BODY);
    orphanScratch.reserve(RESERVED_COLLIDERS_PER_BODY);
    jointScratch.reserve(RESERVED_COLLIDERS_PER_BODY);
    retired.reserve(RESERVED_COLLIDERS_PER_BODY);
}

// Bullet's world holds plain pointers to objects owned by lists declared after it, and those lists
// are destroyed before it. Everything is therefore taken out here, while all of it still exists,
// constraints ahead of the bodies they refer to.
PhysicsWorld::Impl::~Impl() {
    for (auto& j : joints)
        if (j->constraint) world.removeConstraint(j->constraint.get());
    for (auto& b : bodies)
        if (b->inWorld) world.removeRigidBody(b->rb.get());
    for (auto& e : slots)
        if (e && e->objectInWorld) world.removeRigidBody(e->object.get());
}

// Works off the queues in order of dependence: colliders find their bodies, then bodies, static
// colliders and joints are built. The loops read the size on each turn, so an entry added during a
// pass is still handled in it.
void PhysicsWorld::Impl::Flush() {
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
        // A collider that belongs to a body only leaves the queue here.
        if (!e->body) RebuildStatic(e);
    }
    queuedColliders.clear();
    // Joints that cannot be built yet move to the front and stay queued with their flag set. If
    // only the second of three fails, it lands at index 0 and the list shrinks to one.
    size_t keep = 0;
    for (size_t i = 0; i < queuedJoints.size(); ++i) {
        PhysicsJointEntry* j = queuedJoints[i];
        if (BuildJoint(j))
            j->queued = false;
        else
            queuedJoints[keep++] = j;
    }
    queuedJoints.resize(keep);
    // This destroys the shapes, so it comes last: until the rebuilds are done, a Bullet object may
    // still point at one.
    retired.clear();
}

void PhysicsWorld::Impl::Step(float dt) {
    const auto started = std::chrono::steady_clock::now();
    Sync(dt);
    // With no substeps allowed, Bullet advances by exactly dt in one go and carries no leftover
    // time over to the next call.
    world.stepSimulation(dt, 0, dt);
    WriteBack();
    CheckJoints();
    GatherContacts();
    BuildEvents();
    simulationSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Game code runs last, when poses are written back and the event list is complete, and after
    // the clock was read.
    DispatchAll();
}

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<Impl>()) {
    impl_->owner = this;
    // The settings have to be loaded before the next line reads the gravity from them.
    if (!Physics::SettingsLoaded()) Physics::LoadSettings();
    SetGravity(Physics::Gravity());
}

PhysicsWorld::~PhysicsWorld() = default;

PhysicsWorld* PhysicsWorld::Get(Scene* scene) {
    if (!scene) return nullptr;
    if (auto* w = scene->GetSystem<PhysicsWorld>()) return w;
    // The scene takes ownership; the cast holds because the system was created as a PhysicsWorld
    // in the same expression.
    return static_cast<PhysicsWorld*>(scene->AddSystem(std::make_unique<PhysicsWorld>()));
}

Vector3 PhysicsWorld::Gravity() const {
    return impl_->gravity;
}

void PhysicsWorld::SetGravity(const Vector3& gravity) {
    impl_->gravity = gravity;
    impl_->world.setGravity(ToBt(gravity));
    // Bullet's own setter passes over sleeping bodies, which would keep the old gravity and stay
    // at rest. So each body is given its value here, zero if it ignores gravity or is kinematic,
    // and then woken.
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

double PhysicsWorld::SimulationSeconds() const {
    return impl_->simulationSeconds;
}

int PhysicsWorld::BodyCount() const {
    return static_cast<int>(impl_->bodies.size());
}

void PhysicsWorld::KeepRoomForInactive(const Scene& scene) {
    size_t bodyCount = 0, colliderCount = 0, jointCount = 0;
    // Each test adds 0 or 1, so only components without a record count: with ten bodies of which
    // four are simulated, room is kept for six.
    for (const Rigidbody* body : scene.FindObjectsOfType<Rigidbody>(true)) bodyCount += !body->body_;
    for (const Collider* collider : scene.FindObjectsOfType<Collider>(true))
        colliderCount += !collider->entry_;
    for (const Joint* joint : scene.FindObjectsOfType<Joint>(true)) jointCount += !joint->entry_;
    impl_->KeepSpare(bodyCount, colliderCount, jointCount);
}

void PhysicsWorld::GetBodies(std::vector<Rigidbody*>& out) const {
    out.clear();
    // Room for the bodies the world keeps room for: a caller's list grows once, not mid-level.
    if (out.capacity() < impl_->bodies.capacity()) out.reserve(impl_->bodies.capacity());
    for (const auto& b : impl_->bodies) out.push_back(b->component);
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

// The casts read the component's dynamic type, so this must be called while the component is still
// whole; from the base class destructor they would all give null. Other component types are
// ignored.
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
    // A body without a record is skipped; its current fields are there to be read when it is
    // added.
    if (body->body_) impl_->RebuildBody(body->body_.ptr);
}
void PhysicsWorld::AddCollider(Collider* collider) {
    impl_->AddCollider(collider);
}
void PhysicsWorld::RemoveCollider(Collider* collider) {
    impl_->RemoveCollider(collider);
}
// Only marks and queues the collider; the queue is worked off in Flush.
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
    // A broken joint stays broken, whatever is changed on it afterwards.
    if (!j || j->broken) return;
    // Changed frames make the stored ones useless, so the constraint goes too. Any other change
    // leaves the constraint in place and marks its setup to be applied again.
    if (frames) {
        j->framesSet = false;
        impl_->DropConstraint(j);
    } else {
        j->setupDirty = true;
        impl_->QueueJoint(j);
    }
}

} // namespace engine
