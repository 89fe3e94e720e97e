// Base of the joints: ties the body on this object to a connected body, or to the world when
// there is none. Breaks when a step's force or torque exceeds the break values, then reports
// OnJointBreak once to the components of its object and removes itself.
#pragma once

#include "engine/core/Component.h"
#include "engine/physics/PhysicsTypes.h"

namespace engine {

struct PhysicsJointEntry;

// The constraint a joint asks for, in joint space: x along `axis`, y along the secondary axis.
struct JointSetup {
    JointMotion linear[3] = {JointMotion::Locked, JointMotion::Locked, JointMotion::Locked};
    JointMotion angular[3] = {JointMotion::Locked, JointMotion::Locked, JointMotion::Locked};
    float linearLimit = 0.0f;
    // Degrees.
    float angularLow[3] = {0, 0, 0};
    float angularHigh[3] = {0, 0, 0};
    Vector3 secondaryAxis{0, 1, 0};
    JointDrive angularXDrive;
    JointDrive angularYZDrive;
    Quaternion targetRotation{1, 0, 0, 0};
};

class Joint : public Component {
public:
    Rigidbody* ConnectedBody() const { return connectedBody.Get(); }
    void SetConnectedBody(Rigidbody* body);
    // In this object's local space.
    const Vector3& Anchor() const { return anchor; }
    void SetAnchor(const Vector3& value);
    // In the connected body's local space, or world space without a connected body.
    const Vector3& ConnectedAnchor() const { return connectedAnchor; }
    void SetConnectedAnchor(const Vector3& value);
    bool AutoConfigureConnectedAnchor() const { return autoConfigureConnectedAnchor; }
    void SetAutoConfigureConnectedAnchor(bool value);
    const Vector3& Axis() const { return axis; }
    void SetAxis(const Vector3& value);
    // Infinite by default; 0 breaks the joint at the next step.
    float BreakForce() const { return breakForce; }
    void SetBreakForce(float value) { breakForce = value; }
    float BreakTorque() const { return breakTorque; }
    void SetBreakTorque(float value) { breakTorque = value; }
    bool EnableCollision() const { return enableCollision; }
    void SetEnableCollision(bool value);
    float MassScale() const { return massScale; }
    void SetMassScale(float value);
    float ConnectedMassScale() const { return connectedMassScale; }
    void SetConnectedMassScale(float value);
    // What the last step took to hold the joint, on this object's body.
    Vector3 CurrentForce() const { return currentForce_; }
    Vector3 CurrentTorque() const { return currentTorque_; }

    virtual JointSetup Setup() const = 0;

    void OnEnable() override;
    void OnDisable() override;
    void RemapReferences(const ObjectRemap& remap) override;

    Handle<Rigidbody> connectedBody;
    Vector3 anchor{0.0f};
    Vector3 connectedAnchor{0.0f};
    bool autoConfigureConnectedAnchor = true;
    Vector3 axis{1, 0, 0};
    float breakForce = HUGE_VALF;
    float breakTorque = HUGE_VALF;
    bool enableCollision = false;
    float massScale = 1.0f;
    float connectedMassScale = 1.0f;

    static void Reflect(TypeBuilder<Joint>& t);

protected:
    // Settings changed: the world applies them before the next step.
    void SetupChanged();
    // Frames changed: the world rebuilds the constraint.
    void FramesChanged();

private:
    friend class PhysicsWorld;
    PhysicsLink<PhysicsJointEntry> entry_;
    Vector3 currentForce_{0.0f};
    Vector3 currentTorque_{0.0f};
};

} // namespace engine
