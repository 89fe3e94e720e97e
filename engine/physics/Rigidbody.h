// A simulated body. Its colliders are the ones on its object and on children without a body of
// their own; the scene's PhysicsWorld steps it and writes its pose back to the transform.
#pragma once

#include "engine/core/Component.h"
#include "engine/physics/PhysicsTypes.h"

namespace engine {

struct PhysicsBody;

class Rigidbody : public Component {
public:
    float Mass() const { return mass; }
    void SetMass(float value);
    float Drag() const { return drag; }
    void SetDrag(float value);
    float AngularDrag() const { return angularDrag; }
    void SetAngularDrag(float value);
    bool UseGravity() const { return useGravity; }
    void SetUseGravity(bool value);
    bool IsKinematic() const { return isKinematic; }
    // A kinematic body follows its transform and pushes dynamic bodies; switching back keeps
    // the pose it has now.
    void SetIsKinematic(bool value);
    RigidbodyInterpolation Interpolation() const { return interpolation; }
    void SetInterpolation(RigidbodyInterpolation value) { interpolation = value; }
    CollisionDetectionMode GetCollisionDetectionMode() const { return collisionDetectionMode; }
    void SetCollisionDetectionMode(CollisionDetectionMode value);
    // Radians per second; faster spins are clamped after each step.
    float MaxAngularVelocity() const { return maxAngularVelocity; }
    void SetMaxAngularVelocity(float value) { maxAngularVelocity = value; }

    // Linear velocity of the centre of mass.
    Vector3 Velocity() const;
    void SetVelocity(const Vector3& value);
    Vector3 AngularVelocity() const;
    void SetAngularVelocity(const Vector3& value);
    // The simulated pose (the transform may show an interpolated one).
    Vector3 Position() const;
    void SetPosition(const Vector3& value);
    Quaternion Rotation() const;
    void SetRotation(const Quaternion& value);
    // For kinematic bodies: moves there during the next step, pushing what is in the way.
    void MovePosition(const Vector3& value);
    void MoveRotation(const Quaternion& value);
    Vector3 WorldCenterOfMass() const;
    Vector3 GetPointVelocity(const Vector3& worldPoint) const;

    void AddForce(const Vector3& force, ForceMode mode = ForceMode::Force);
    void AddRelativeForce(const Vector3& force, ForceMode mode = ForceMode::Force);
    void AddTorque(const Vector3& torque, ForceMode mode = ForceMode::Force);
    void AddRelativeTorque(const Vector3& torque, ForceMode mode = ForceMode::Force);
    void AddForceAtPosition(const Vector3& force, const Vector3& position, ForceMode mode = ForceMode::Force);
    // Pushes away from `position` (lowered by upwardsModifier for the direction), scaled by
    // 1 - distance / radius; nothing beyond the radius, full strength at any distance for radius 0.
    void AddExplosionForce(float explosionForce, const Vector3& explosionPosition, float explosionRadius,
                           float upwardsModifier = 0.0f, ForceMode mode = ForceMode::Force);

    bool IsSleeping() const;
    void Sleep();
    void WakeUp();

    void OnEnable() override;
    void OnDisable() override;

    float mass = 1.0f;
    float drag = 0.0f;
    float angularDrag = 0.05f;
    bool useGravity = true;
    bool isKinematic = false;
    RigidbodyInterpolation interpolation = RigidbodyInterpolation::None;
    CollisionDetectionMode collisionDetectionMode = CollisionDetectionMode::Discrete;
    float maxAngularVelocity = 7.0f;

    static void Reflect(TypeBuilder<Rigidbody>& t);

private:
    friend class PhysicsWorld;
    PhysicsLink<PhysicsBody> body_;
    // Kept until the body enters a world.
    Vector3 pendingVelocity_{0.0f};
    Vector3 pendingAngularVelocity_{0.0f};
};

} // namespace engine
