/*
 * Adds up an Euler angle and writes the resulting rotation outright. FixedUpdate and Update both
 * lead to Advance, but isUsePhysicsStep lets only one of them through, so time is not counted
 * twice.
 */
#include "presentation/RotationAutomator.h"

#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/data/Reflection.h"

using namespace engine;

void RotationAutomator::FixedUpdate() {
    if (isUsePhysicsStep) Advance(Time::fixedDeltaTime());
}

void RotationAutomator::Update() {
    if (!isUsePhysicsStep) Advance(Time::deltaTime());
}

void RotationAutomator::Advance(float deltaTime) {
    // At 90 degrees per second, a step of 0.02 s adds 1.8 degrees.
    angle += rotationSpeed * deltaTime;
    const Quaternion rotation = Quat::Euler(angle);
    if (isLocal)
        transform()->SetLocalRotation(rotation);
    else
        transform()->SetRotation(rotation);
}

void RotationAutomator::Reflect(engine::TypeBuilder<RotationAutomator>& t) {
    t.Field("rotationSpeed", &RotationAutomator::rotationSpeed)
        .Field("isLocal", &RotationAutomator::isLocal)
        .Field("isUsePhysicsStep", &RotationAutomator::isUsePhysicsStep);
}
