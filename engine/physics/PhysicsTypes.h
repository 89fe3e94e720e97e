// Value types shared by the physics components and queries: force modes, query options,
// hit and contact records, and the call that names the physics types for data files. Nothing
// here depends on the simulation library.
#pragma once

#include "engine/core/Math.h"

#include <cstdint>
#include <vector>

namespace engine {

class Collider;
class Rigidbody;
class GameObject;
class Transform;
template <class T>
class TypeBuilder;

enum class ForceMode { Force, Acceleration, Impulse, VelocityChange };

// UseGlobal follows Physics::QueriesHitTriggers().
enum class QueryTriggerInteraction { UseGlobal, Ignore, Collide };

enum class RigidbodyInterpolation { None, Interpolate };

// Discrete still sweeps bodies that move more than their own size in one step; Continuous
// lowers that threshold for bodies that must never tunnel.
enum class CollisionDetectionMode { Discrete, Continuous, ContinuousDynamic, ContinuousSpeculative };

struct RaycastHit {
    Vector3 point{0.0f};
    Vector3 normal{0.0f};
    float distance = 0.0f;
    Collider* collider = nullptr;
    Rigidbody* rigidbody = nullptr;
    Transform* transform = nullptr;
};

struct ContactPoint {
    Vector3 point{0.0f};
    // Points from the other collider toward this one.
    Vector3 normal{0.0f};
    Collider* thisCollider = nullptr;
    Collider* otherCollider = nullptr;
    // Negative when the colliders overlap.
    float separation = 0.0f;
};

// What one side of a contact learns about the other. Valid only during the callback.
struct Collision {
    Collider* collider = nullptr;
    Rigidbody* rigidbody = nullptr;
    // The other body's object when it has a body, else the other collider's.
    GameObject* gameObject = nullptr;
    Transform* transform = nullptr;
    // The other's velocity minus this one's, taken before the step resolved the contact.
    Vector3 relativeVelocity{0.0f};
    // Total impulse the step applied to this side.
    Vector3 impulse{0.0f};
    const ContactPoint* contacts = nullptr;
    int contactCount = 0;

    const ContactPoint& GetContact(int index) const { return contacts[index]; }
    int ContactCount() const { return contactCount; }
};

enum class JointMotion { Locked, Limited, Free };

struct JointDrive {
    float positionSpring = 0.0f;
    float positionDamper = 0.0f;
    float maximumForce = HUGE_VALF;
    static void Reflect(TypeBuilder<JointDrive>& t);
};

// Angles in degrees, distances in units.
struct SoftJointLimit {
    float limit = 0.0f;
    float bounciness = 0.0f;
    float contactDistance = 0.0f;
    static void Reflect(TypeBuilder<SoftJointLimit>& t);
};

struct JointLimits {
    float min = 0.0f;
    float max = 0.0f;
    static void Reflect(TypeBuilder<JointLimits>& t);
};

// A pointer into the simulation that a copied component must not share.
template <class T>
struct PhysicsLink {
    T* ptr = nullptr;
    PhysicsLink() = default;
    PhysicsLink(const PhysicsLink&) {}
    PhysicsLink& operator=(const PhysicsLink&) { return *this; }
    T* operator->() const { return ptr; }
    explicit operator bool() const { return ptr != nullptr; }
};

// Names the physics components, their limit and drive records and the physics enums for data
// files. Idempotent; call once at start-up, before level data is read.
void RegisterPhysicsTypes();

} // namespace engine
