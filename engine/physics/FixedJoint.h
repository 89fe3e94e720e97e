// Holds two bodies (or a body and the world) in their current relative pose.
#pragma once

#include "engine/physics/Joint.h"

namespace engine {

class FixedJoint : public Joint {
public:
    JointSetup Setup() const override { return JointSetup{}; }

    static void Reflect(TypeBuilder<FixedJoint>& t);
};

} // namespace engine
