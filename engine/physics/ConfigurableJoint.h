// The general joint: each linear and angular axis locked, limited or free, with angular
// drives that pull the body toward `targetRotation` (the active ragdoll follows its animation
// this way). Joint space: x along `axis`, y along `secondaryAxis`.
#pragma once

#include "engine/physics/Joint.h"

namespace engine {

// Describes a joint whose six axes are set one by one, three linear and three angular. A setter
// stores its field and tells the world, and Setup() then copies the fields into a JointSetup, the
// form in which a joint states its constraint. The fields are public, so a direct write after the
// joint is enabled skips that notice; use the setters then.
class ConfigurableJoint : public Joint {
public:
    const Vector3& SecondaryAxis() const { return secondaryAxis; }
    // Turns the joint frame itself, so it asks for a rebuild; the other setters declared here only
    // report changed settings.
    void SetSecondaryAxis(const Vector3& value);
    JointMotion XMotion() const { return xMotion; }
    void SetXMotion(JointMotion value);
    JointMotion YMotion() const { return yMotion; }
    void SetYMotion(JointMotion value);
    JointMotion ZMotion() const { return zMotion; }
    void SetZMotion(JointMotion value);
    JointMotion AngularXMotion() const { return angularXMotion; }
    void SetAngularXMotion(JointMotion value);
    JointMotion AngularYMotion() const { return angularYMotion; }
    void SetAngularYMotion(JointMotion value);
    JointMotion AngularZMotion() const { return angularZMotion; }
    void SetAngularZMotion(JointMotion value);
    const SoftJointLimit& LinearLimit() const { return linearLimit; }
    // One distance shared by each linear axis whose motion is Limited.
    void SetLinearLimit(const SoftJointLimit& value);
    const SoftJointLimit& LowAngularXLimit() const { return lowAngularXLimit; }
    // A signed lower bound in degrees: low -20 with high 70 lets x turn from -20 to 70.
    void SetLowAngularXLimit(const SoftJointLimit& value);
    const SoftJointLimit& HighAngularXLimit() const { return highAngularXLimit; }
    void SetHighAngularXLimit(const SoftJointLimit& value);
    const SoftJointLimit& AngularYLimit() const { return angularYLimit; }
    // Mirrored about zero: a limit of 30 allows -30 to 30.
    void SetAngularYLimit(const SoftJointLimit& value);
    const SoftJointLimit& AngularZLimit() const { return angularZLimit; }
    void SetAngularZLimit(const SoftJointLimit& value);
    const JointDrive& AngularXDrive() const { return angularXDrive; }
    void SetAngularXDrive(const JointDrive& value);
    const JointDrive& AngularYZDrive() const { return angularYZDrive; }
    void SetAngularYZDrive(const JointDrive& value);
    // In joint space, relative to the pose the joint was created in.
    const Quaternion& TargetRotation() const { return targetRotation; }
    void SetTargetRotation(const Quaternion& value);

    JointSetup Setup() const override;

    Vector3 secondaryAxis{0, 1, 0};
    // All six axes start free, whereas a default JointSetup has them locked, so a new joint holds
    // no axis until told to.
    JointMotion xMotion = JointMotion::Free;
    JointMotion yMotion = JointMotion::Free;
    JointMotion zMotion = JointMotion::Free;
    JointMotion angularXMotion = JointMotion::Free;
    JointMotion angularYMotion = JointMotion::Free;
    JointMotion angularZMotion = JointMotion::Free;
    SoftJointLimit linearLimit;
    SoftJointLimit lowAngularXLimit;
    SoftJointLimit highAngularXLimit;
    SoftJointLimit angularYLimit;
    SoftJointLimit angularZLimit;
    JointDrive angularXDrive;
    JointDrive angularYZDrive;
    Quaternion targetRotation{1, 0, 0, 0};

    static void Reflect(TypeBuilder<ConfigurableJoint>& t);
};

} // namespace engine
