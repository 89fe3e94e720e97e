#include "engine/data/Reflection.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/CharacterJoint.h"
#include "engine/physics/ConfigurableJoint.h"
#include "engine/physics/FixedJoint.h"
#include "engine/physics/HingeJoint.h"
#include "engine/physics/MeshCollider.h"
#include "engine/physics/PhysicsTypeRegistration.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/SphereCollider.h"

namespace engine {
namespace {

constexpr ValueRange AXIS_INDEX{0.0f, 2.0f, false, "must be 0, 1 or 2"};
// Bullet's constraints have no mass scales, no force cap on a spring and no early-acting limit;
// their limits close softly, so a limit's bounce never shows either.
constexpr const char* NOT_SIMULATED = "is not simulated: the value has no effect";

} // namespace

void JointDrive::Reflect(TypeBuilder<JointDrive>& t) {
    t.Field("positionSpring", &JointDrive::positionSpring, NOT_NEGATIVE)
        .Field("positionDamper", &JointDrive::positionDamper, NOT_NEGATIVE)
        .Field("maximumForce", &JointDrive::maximumForce, NOT_NEGATIVE)
        .WarnWhenSet(NOT_SIMULATED);
}
void SoftJointLimit::Reflect(TypeBuilder<SoftJointLimit>& t) {
    t.Field("limit", &SoftJointLimit::limit)
        .Field("bounciness", &SoftJointLimit::bounciness, UNIT_INTERVAL)
        .WarnWhenSet(NOT_SIMULATED)
        .Field("contactDistance", &SoftJointLimit::contactDistance, NOT_NEGATIVE)
        .WarnWhenSet(NOT_SIMULATED);
}
void JointLimits::Reflect(TypeBuilder<JointLimits>& t) {
    t.Field("min", &JointLimits::min).Field("max", &JointLimits::max);
}

void Rigidbody::Reflect(TypeBuilder<Rigidbody>& t) {
    t.Field("mass", &Rigidbody::mass, POSITIVE)
        .Field("drag", &Rigidbody::drag, NOT_NEGATIVE)
        .Field("angularDrag", &Rigidbody::angularDrag, NOT_NEGATIVE)
        .Field("useGravity", &Rigidbody::useGravity)
        .Field("isKinematic", &Rigidbody::isKinematic)
        .Field("interpolation", &Rigidbody::interpolation)
        .Field("collisionDetectionMode", &Rigidbody::collisionDetectionMode)
        .Field("maxAngularVelocity", &Rigidbody::maxAngularVelocity)
        .Method("SetUseGravity", &Rigidbody::SetUseGravity)
        .Method("SetIsKinematic", &Rigidbody::SetIsKinematic)
        .Method("Sleep", &Rigidbody::Sleep)
        .Method("WakeUp", &Rigidbody::WakeUp);
}

void Collider::Reflect(TypeBuilder<Collider>& t) {
    t.Field("isTrigger", &Collider::isTrigger)
        .Field("friction", &Collider::friction, NOT_NEGATIVE)
        .Field("bounciness", &Collider::bounciness, UNIT_INTERVAL)
        .Method("SetIsTrigger", &Collider::SetIsTrigger);
}
void BoxCollider::Reflect(TypeBuilder<BoxCollider>& t) {
    t.Base<Collider>().Field("center", &BoxCollider::center).Field("size", &BoxCollider::size, NOT_NEGATIVE);
}
void SphereCollider::Reflect(TypeBuilder<SphereCollider>& t) {
    t.Base<Collider>()
        .Field("center", &SphereCollider::center)
        .Field("radius", &SphereCollider::radius, NOT_NEGATIVE);
}
void CapsuleCollider::Reflect(TypeBuilder<CapsuleCollider>& t) {
    t.Base<Collider>()
        .Field("center", &CapsuleCollider::center)
        .Field("radius", &CapsuleCollider::radius, NOT_NEGATIVE)
        .Field("height", &CapsuleCollider::height, NOT_NEGATIVE)
        .Field("direction", &CapsuleCollider::direction, AXIS_INDEX);
}
void MeshCollider::Reflect(TypeBuilder<MeshCollider>& t) {
    t.Base<Collider>().Field("vertices", &MeshCollider::vertices);
}

void Joint::Reflect(TypeBuilder<Joint>& t) {
    t.Field("connectedBody", &Joint::connectedBody)
        .Field("anchor", &Joint::anchor)
        .Field("connectedAnchor", &Joint::connectedAnchor)
        .Field("autoConfigureConnectedAnchor", &Joint::autoConfigureConnectedAnchor)
        .Field("axis", &Joint::axis)
        .Field("breakForce", &Joint::breakForce, NOT_NEGATIVE)
        .Field("breakTorque", &Joint::breakTorque, NOT_NEGATIVE)
        .Field("enableCollision", &Joint::enableCollision)
        .Field("massScale", &Joint::massScale, POSITIVE)
        .WarnWhenSet(NOT_SIMULATED)
        .Field("connectedMassScale", &Joint::connectedMassScale, POSITIVE)
        .WarnWhenSet(NOT_SIMULATED);
}
void FixedJoint::Reflect(TypeBuilder<FixedJoint>& t) {
    t.Base<Joint>();
}
void HingeJoint::Reflect(TypeBuilder<HingeJoint>& t) {
    t.Base<Joint>().Field("useLimits", &HingeJoint::useLimits).Field("limits", &HingeJoint::limits);
}
void CharacterJoint::Reflect(TypeBuilder<CharacterJoint>& t) {
    t.Base<Joint>()
        .Field("swingAxis", &CharacterJoint::swingAxis)
        .Field("lowTwistLimit", &CharacterJoint::lowTwistLimit)
        .Field("highTwistLimit", &CharacterJoint::highTwistLimit)
        .Field("swing1Limit", &CharacterJoint::swing1Limit)
        .Field("swing2Limit", &CharacterJoint::swing2Limit);
}
void ConfigurableJoint::Reflect(TypeBuilder<ConfigurableJoint>& t) {
    t.Base<Joint>()
        .Field("secondaryAxis", &ConfigurableJoint::secondaryAxis)
        .Field("xMotion", &ConfigurableJoint::xMotion)
        .Field("yMotion", &ConfigurableJoint::yMotion)
        .Field("zMotion", &ConfigurableJoint::zMotion)
        .Field("angularXMotion", &ConfigurableJoint::angularXMotion)
        .Field("angularYMotion", &ConfigurableJoint::angularYMotion)
        .Field("angularZMotion", &ConfigurableJoint::angularZMotion)
        .Field("linearLimit", &ConfigurableJoint::linearLimit)
        .Field("lowAngularXLimit", &ConfigurableJoint::lowAngularXLimit)
        .Field("highAngularXLimit", &ConfigurableJoint::highAngularXLimit)
        .Field("angularYLimit", &ConfigurableJoint::angularYLimit)
        .Field("angularZLimit", &ConfigurableJoint::angularZLimit)
        .Field("angularXDrive", &ConfigurableJoint::angularXDrive)
        .Field("angularYZDrive", &ConfigurableJoint::angularYZDrive)
        .Field("targetRotation", &ConfigurableJoint::targetRotation);
}

void RegisterPhysicsTypes() {
    // Enums first: a field's kind names its enum when the type is built.
    RegisterEnum<ForceMode>("ForceMode", {{"Force", ForceMode::Force},
                                          {"Acceleration", ForceMode::Acceleration},
                                          {"Impulse", ForceMode::Impulse},
                                          {"VelocityChange", ForceMode::VelocityChange}});
    RegisterEnum<QueryTriggerInteraction>("QueryTriggerInteraction",
                                          {{"UseGlobal", QueryTriggerInteraction::UseGlobal},
                                           {"Ignore", QueryTriggerInteraction::Ignore},
                                           {"Collide", QueryTriggerInteraction::Collide}});
    RegisterEnum<RigidbodyInterpolation>(
        "RigidbodyInterpolation",
        {{"None", RigidbodyInterpolation::None}, {"Interpolate", RigidbodyInterpolation::Interpolate}});
    RegisterEnum<CollisionDetectionMode>(
        "CollisionDetectionMode", {{"Discrete", CollisionDetectionMode::Discrete},
                                   {"Continuous", CollisionDetectionMode::Continuous},
                                   {"ContinuousDynamic", CollisionDetectionMode::ContinuousDynamic},
                                   {"ContinuousSpeculative", CollisionDetectionMode::ContinuousSpeculative}});
    RegisterEnum<JointMotion>(
        "JointMotion",
        {{"Locked", JointMotion::Locked}, {"Limited", JointMotion::Limited}, {"Free", JointMotion::Free}});
    RegisterValueType<JointDrive>("JointDrive");
    RegisterValueType<SoftJointLimit>("SoftJointLimit");
    RegisterValueType<JointLimits>("JointLimits");

    RegisterType<Rigidbody>("Rigidbody");
    RegisterType<BoxCollider>("BoxCollider");
    RegisterType<SphereCollider>("SphereCollider");
    RegisterType<CapsuleCollider>("CapsuleCollider");
    RegisterType<MeshCollider>("MeshCollider");
    RegisterType<FixedJoint>("FixedJoint");
    RegisterType<HingeJoint>("HingeJoint");
    RegisterType<CharacterJoint>("CharacterJoint");
    RegisterType<ConfigurableJoint>("ConfigurableJoint");
}

} // namespace engine
