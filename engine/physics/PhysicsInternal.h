// Private to engine/physics: the simulation-side records behind the components. Only the
// .cpp files of this folder include it, so no Bullet type reaches other folders.
#pragma once

#include "engine/core/Object.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Joint.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"

#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

namespace engine {

inline btVector3 ToBt(const Vector3& v) {
    return btVector3(v.x, v.y, v.z);
}
inline btQuaternion ToBt(const Quaternion& q) {
    return btQuaternion(q.x, q.y, q.z, q.w);
}
inline Vector3 FromBt(const btVector3& v) {
    return Vector3(v.x(), v.y(), v.z());
}
inline Quaternion FromBt(const btQuaternion& q) {
    return Quaternion(q.w(), q.x(), q.y(), q.z());
}

// Put in every collision object's user pointer so a contact can find its components.
struct PhysicsTag {
    enum Kind : uint8_t { BODY, COLLIDER } kind;
};

struct PhysicsColliderEntry : PhysicsTag {
    Collider* component = nullptr;
    Handle<Collider> handle;
    uint32_t slot = 0;
    PhysicsBody* body = nullptr;
    std::unique_ptr<btCollisionShape> shape;
    // Own simulation object: static colliders and triggers that ride on a body.
    std::unique_ptr<btRigidBody> object;
    bool objectInWorld = false;
    // The object's memory is kept from a removed collider and is built anew before its next use.
    bool objectStale = false;
    // Pose relative to the body object's unscaled frame (bodies) or world (static).
    btTransform local = btTransform::getIdentity();
    // Pose relative to the body's centre-of-mass frame, for solid colliders of a body.
    btTransform inBody = btTransform::getIdentity();
    Vector3 scale{1.0f};
    // The scale a convex hull's points were built at; later scales of the same signs only rescale it.
    Vector3 builtScale{1.0f};
    // What the shape was built from: a primitive asked for again with the same sizes keeps it.
    ColliderShape builtShape;
    Transform* parent = nullptr;
    uint32_t seenVersion = 0;
    int layer = 0;
    bool trigger = false;
    bool queued = false;
    bool shapeDirty = true;
};

struct PhysicsBody : PhysicsTag {
    Rigidbody* component = nullptr;
    std::unique_ptr<btRigidBody> rb;
    std::unique_ptr<btCompoundShape> compound;
    btEmptyShape empty;
    std::vector<PhysicsColliderEntry*> colliders;
    std::vector<PhysicsJointEntry*> joints;
    // Centre of mass in the object's unscaled frame.
    btVector3 com{0, 0, 0};
    Transform* parent = nullptr;
    uint32_t seenVersion = 0;
    int depth = 0;
    int layer = 0;
    bool solid = false;
    bool kinematic = false;
    bool inWorld = false;
    bool queued = false;
    bool hasTriggers = false;
    // Interpolation: the poses before and after the last step (object frame).
    btVector3 prevPos{0, 0, 0}, curPos{0, 0, 0};
    btQuaternion prevRot = btQuaternion::getIdentity(), curRot = btQuaternion::getIdentity();
    btVector3 preStepVelocity{0, 0, 0};
    bool hasMoveTarget = false;
    btTransform moveTarget = btTransform::getIdentity();
    float dampingDt = 0;
};

struct PhysicsJointEntry {
    Joint* component = nullptr;
    Handle<Joint> handle;
    std::unique_ptr<btGeneric6DofSpring2Constraint> constraint;
    btJointFeedback feedback;
    PhysicsBody* a = nullptr;
    PhysicsBody* b = nullptr;
    // Joint frames in each body's object frame with unit scale; b's is world when b is null.
    btTransform frameA = btTransform::getIdentity(), frameB = btTransform::getIdentity();
    bool framesSet = false;
    bool queued = false;
    bool setupDirty = true;
    bool broken = false;
};

} // namespace engine
