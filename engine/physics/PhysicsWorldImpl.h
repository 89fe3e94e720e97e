// Private to engine/physics: the simulation state of one PhysicsWorld, shared by the files that
// work on it (bodies and shapes, joints, contacts, queries).
#pragma once

#include "engine/physics/PhysicsInternal.h"

#include <deque>
#include <memory>
#include <vector>

namespace engine {

// Smallest shape extent and query radius Bullet is given.
inline constexpr float MIN_SIZE = 1e-4f;

// Decides which pairs the broadphase keeps: the layer matrix, and only pairs that can produce a
// contact or a trigger event (a dynamic body on one side, or a trigger with a body).
struct PairFilter : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override;
};

// The collider of a collision object; `childIndex` picks the child of a compound body.
PhysicsColliderEntry* ColliderOf(const btCollisionObject* object, int childIndex);

// Bullet's world, but its list of predictive contacts keeps its capacity between steps: Bullet
// clears it with clear(), which frees the array, so every step with a fast body allocated it anew.
// The manifolds are released and made in the same order as Bullet's own step does.
struct DynamicsWorld : btDiscreteDynamicsWorld {
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
    void createPredictiveContacts(btScalar timeStep) override;
};

struct PhysicsWorld::Impl {
    PhysicsWorld* owner = nullptr;
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    DynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    PairFilter filter;
    Vector3 gravity{0, -9.81f, 0};
    // Wall seconds spent in steps, without the game's callbacks.
    double simulationSeconds = 0;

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
    // Records of removed bodies, colliders and joints, taken again by the next one added: a
    // pooled rig switched off and on again reuses them, its body's Bullet object and the
    // capacity of their lists, and allocates nothing.
    std::vector<std::unique_ptr<PhysicsBody>> spareBodies;
    std::vector<std::unique_ptr<PhysicsColliderEntry>> spareColliders;
    std::vector<std::unique_ptr<PhysicsJointEntry>> spareJoints;
    // Scratch lists of adding and removing a body.
    std::vector<Collider*> colliderScratch;
    std::vector<PhysicsJointEntry*> jointScratch;
    std::vector<PhysicsColliderEntry*> orphanScratch;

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
    static constexpr size_t RESERVED_PAIRS = 1024;
    static constexpr size_t RESERVED_POINTS = 4096;
    // Bullet keeps four points a manifold; a pair of compound colliders has a few manifolds.
    static constexpr size_t RESERVED_POINTS_PER_COLLISION = 4 * 16;
    // A voxel figure's chunks, a rig's parts (and the joints of one body).
    static constexpr size_t RESERVED_COLLIDERS_PER_BODY = 256;
    std::vector<Pair> pairs, current;
    std::vector<Point> points;
    std::vector<Event> events;
    std::vector<BreakEvent> breaks;
    std::vector<ContactPoint> contactScratch;
    // The exits of a removed collider, one list per nesting level: an exit's callback may
    // remove another collider. A deque, so a deeper level never moves a shallower one's list.
    std::deque<std::vector<Event>> removalExits;
    size_t removalDepth = 0;

    Impl();
    ~Impl();

    // Bodies, colliders and their shapes (PhysicsBodies.cpp).
    PhysicsBody* FindBodyFor(Collider* c);
    void QueueBody(PhysicsBody* b);
    void QueueCollider(PhysicsColliderEntry* e);
    void QueueJoint(PhysicsJointEntry* j);
    void RemoveObject(PhysicsColliderEntry* e);
    // Moves a collider to the body it now belongs to (or makes it static).
    void Detach(PhysicsColliderEntry* e);
    void Attach(PhysicsColliderEntry* e, PhysicsBody* body);
    // Tops the spare records up to these counts and gives the world's lists room for them.
    void KeepSpare(size_t bodyCount, size_t colliderCount, size_t jointCount);
    void AddBody(Rigidbody* component);
    void RemoveBody(Rigidbody* component);
    void AddCollider(Collider* component);
    void RemoveCollider(Collider* component);
    // Refreshes the collider's pose (relative to `frame`) and rebuilds its shape when needed.
    void PrepareCollider(PhysicsColliderEntry* e, const btTransform& frameInverse);
    void PlaceObject(PhysicsColliderEntry* e, const btTransform& pose, bool riding);
    void RebuildStatic(PhysicsColliderEntry* e);
    void ApplyDamping(PhysicsBody* b, float dt);
    void RebuildBody(PhysicsBody* b);
    btTransform ObjectPose(const PhysicsBody* b) const;
    // Picks up what game code changed since the last step: moved transforms, layers, flags.
    void Sync(float dt);
    void SortWriteOrder();
    // Writes simulated poses back, parents before children so a parent's move cannot shift a
    // child already written; then records the versions this produced.
    void WriteBack();
    static void RecordVersions(PhysicsBody* b);
    void Interpolate();

    // Joints (PhysicsJoints.cpp).
    void AddJoint(Joint* component);
    void DropConstraint(PhysicsJointEntry* j);
    void RemoveJoint(Joint* component);
    static btMatrix3x3 JointBasis(const Vector3& axis, const Vector3& secondary);
    // Bullet frames from the stored object-space frames, for the bodies' current centres of
    // mass and scales.
    void ApplyFrames(PhysicsJointEntry* j);
    void ApplySetup(PhysicsJointEntry* j);
    // Creates the constraint once both bodies are simulated; false while waiting for them.
    bool BuildJoint(PhysicsJointEntry* j);
    void CheckJoints();

    // Contact gathering and dispatch (PhysicsContacts.cpp).
    PhysicsColliderEntry* Live(uint32_t slot, const Handle<Collider>& h) const;
    void GatherContacts();
    btVector3 VelocityOf(const PhysicsColliderEntry* e) const;
    Event MakeEvent(EventKind kind, const Pair& p) const;
    void BuildEvents();
    // Sends EXIT for every pair the collider is in, while both sides still resolve.
    void EndContactsOf(const PhysicsColliderEntry* e);
    void SendSide(const Event& ev, PhysicsColliderEntry* self, PhysicsColliderEntry* other, bool isA);
    void Dispatch(const Event& ev);
    void DispatchAll();

    // The step (PhysicsWorld.cpp).
    void Flush();
    void Step(float dt);

    // Queries (PhysicsQueries.cpp).
    static bool HitsTriggers(QueryTriggerInteraction q);
    uint32_t queryStamp = 0;
    std::vector<uint32_t> stamps;
};

} // namespace engine
