// The level's bounds: a body knocked off the field is removed once it falls below the floor limit
// or strays too far sideways, instead of falling for ever. A completion target removed this way
// counts as defeated first, so the level can still be finished.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Math.h"

#include <vector>

namespace engine {
class Rigidbody;
template <class T>
class TypeBuilder;
} // namespace engine

// A completion target that can leave the level: leaving completes its condition unless it already
// did, and never twice.
class ILevelBoundsTarget {
public:
    virtual ~ILevelBoundsTarget() = default;
    virtual void LeaveLevel() = 0;
};

class LevelBounds : public engine::Component {
public:
    // World height below which a body is gone, and the largest |x| and |z| it may reach.
    float minimumY = -20.0f;
    float maximumDistance = 100.0f;

    static void Reflect(engine::TypeBuilder<LevelBounds>& t);

    void FixedUpdate() override;

private:
    bool Inside(const engine::Vector3& position) const;

    // The bodies of one check, kept so that a step allocates nothing once it has grown; emptied
    // after each check.
    std::vector<engine::Rigidbody*> bodies_;
};
