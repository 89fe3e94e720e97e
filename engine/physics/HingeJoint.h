// Lets the body turn about `axis` only, optionally between two angles (degrees).
#pragma once

#include "engine/physics/Joint.h"

namespace engine {

class HingeJoint : public Joint {
public:
    bool UseLimits() const { return useLimits; }
    void SetUseLimits(bool value);
    const JointLimits& Limits() const { return limits; }
    void SetLimits(const JointLimits& value);

    JointSetup Setup() const override;

    bool useLimits = false;
    JointLimits limits;

    static void Reflect(TypeBuilder<HingeJoint>& t);
};

} // namespace engine
