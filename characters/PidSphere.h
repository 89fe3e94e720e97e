// Steers a rigid body toward a list of target points with a three-axis PID controller; a target
// change moves on to the next point. The voxel ragdoll switches a part's steering off when its
// joint breaks.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Math.h"

#include <optional>
#include <vector>

namespace engine {
class Rigidbody;
class Transform;
template <class T>
class TypeBuilder;
} // namespace engine

struct Gains {
    float P = 0;
    float I = 0;
    float D = 0;
    Gains() = default;
    Gains(float p, float i, float d) : P(p), I(i), D(d) {}
    static void Reflect(engine::TypeBuilder<Gains>& t);
};

class PidVector3Controller {
public:
    PidVector3Controller() = default;
    PidVector3Controller(float p, float i, float d) : gains(p, i, d) {}
    explicit PidVector3Controller(const Gains& gains) : gains(gains) {}

    // `deltaTime` must be positive; the first call differentiates against a zero error.
    engine::Vector3 ComputeRequiredForce(const engine::Vector3& currentPos, const engine::Vector3& desiredPos,
                                         float deltaTime);

    Gains gains;

private:
    engine::Vector3 intError{0.0f};
    engine::Vector3 prevError{0.0f};
};

class PidSphere : public engine::Component {
public:
    void ChangeTarget();
    engine::Transform* Target() const { return target.Get(); }
    int Index() const { return index; }

    Gains gains;
    // At least one.
    std::vector<engine::Handle<engine::Transform>> targets;

    static void Reflect(engine::TypeBuilder<PidSphere>& t);

    void Awake() override;
    void Start() override;
    void FixedUpdate() override;

private:
    engine::Handle<engine::Transform> target;
    int index = 0;
    engine::Handle<engine::Rigidbody> rb;
    std::optional<PidVector3Controller> pidController;
};
