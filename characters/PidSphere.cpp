/*
 * Each physics step turns the offset between this object and its current target into a force on
 * the rigid body. The controller exists only from Start on, and FixedUpdate does nothing without
 * it, a body or a target.
 */
#include "characters/PidSphere.h"

#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/data/Reflection.h"
#include "engine/physics/Rigidbody.h"

// The derivative needs the previous error, so prevError is replaced only after it. On one axis, a
// first error of 1 with a step of 0.02 gives an integral of 0.02 and a derivative of 50.
engine::Vector3 PidVector3Controller::ComputeRequiredForce(const engine::Vector3& currentPos,
                                                           const engine::Vector3& desiredPos,
                                                           float deltaTime) {
    const engine::Vector3 error = desiredPos - currentPos;
    intError += error * deltaTime;
    const engine::Vector3 derivative = (error - prevError) / deltaTime;
    prevError = error;
    return gains.P * error + gains.I * intError + gains.D * derivative;
}

void PidSphere::Awake() {
    if (!targets.empty()) target = targets[0];
    rb.Reset(GetComponent<engine::Rigidbody>());
}

void PidSphere::Start() {
    // Data is applied after Awake on a placed prefab; take the first target again.
    if (!targets.empty() && !target.Get()) target = targets[0];
    // The controller copies the gains, so later changes to the component's gains do not reach it.
    pidController.emplace(gains);
}

void PidSphere::FixedUpdate() {
    engine::Rigidbody* body = rb.Get();
    engine::Transform* goal = target.Get();
    if (!body || !goal || !pidController) return;
    body->AddForce(pidController->ComputeRequiredForce(transform()->Position(), goal->Position(),
                                                       engine::Time::fixedDeltaTime()),
                   engine::ForceMode::Force);
}

// The index keeps counting and only the lookup wraps: with 3 targets, index 3 picks the first
// again. The controller's accumulated error carries over to the new target.
void PidSphere::ChangeTarget() {
    if (targets.empty()) return;
    index += 1;
    target = targets[index % targets.size()];
}

void Gains::Reflect(engine::TypeBuilder<Gains>& t) {
    t.Field("P", &Gains::P).Field("I", &Gains::I).Field("D", &Gains::D);
}

void PidSphere::Reflect(engine::TypeBuilder<PidSphere>& t) {
    t.Field("gains", &PidSphere::gains)
        .Field("targets", &PidSphere::targets)
        .Method("ChangeTarget", &PidSphere::ChangeTarget);
}
