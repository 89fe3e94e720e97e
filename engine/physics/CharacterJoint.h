// A ragdoll joint: twist about `axis` between two limits and swing about the swing axis and
// the third axis within symmetric limits (degrees).
#pragma once

#include "engine/physics/Joint.h"

namespace engine {

class CharacterJoint : public Joint {
public:
    const Vector3& SwingAxis() const { return swingAxis; }
    void SetSwingAxis(const Vector3& value);
    const SoftJointLimit& LowTwistLimit() const { return lowTwistLimit; }
    void SetLowTwistLimit(const SoftJointLimit& value);
    const SoftJointLimit& HighTwistLimit() const { return highTwistLimit; }
    void SetHighTwistLimit(const SoftJointLimit& value);
    const SoftJointLimit& Swing1Limit() const { return swing1Limit; }
    void SetSwing1Limit(const SoftJointLimit& value);
    const SoftJointLimit& Swing2Limit() const { return swing2Limit; }
    void SetSwing2Limit(const SoftJointLimit& value);

    JointSetup Setup() const override;

    Vector3 swingAxis{0, 1, 0};
    SoftJointLimit lowTwistLimit{-20.0f};
    SoftJointLimit highTwistLimit{70.0f};
    SoftJointLimit swing1Limit{40.0f};
    SoftJointLimit swing2Limit{40.0f};

    static void Reflect(TypeBuilder<CharacterJoint>& t);
};

} // namespace engine
