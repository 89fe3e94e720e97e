/*
 * Ties the text names used in data files to the physics enums, value records and component types.
 * Everything happens in one function that hands each name to the reflection registry and keeps no
 * state of its own. It works from the simplest kinds up: enums, then the small records, then the
 * components that can have fields of those kinds.
 */
#include "engine/physics/PhysicsTypes.h"

#include "engine/data/Reflection.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/CharacterJoint.h"
#include "engine/physics/ConfigurableJoint.h"
#include "engine/physics/FixedJoint.h"
#include "engine/physics/HingeJoint.h"
#include "engine/physics/MeshCollider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/SphereCollider.h"

namespace engine {

void RegisterPhysicsTypes() {
    // Enums first: a field's kind names its enum when the type is built.
    RegisterEnum<ForceMode>("ForceMode", {{"Force", ForceMode::Force},
                                          {"Acceleration", ForceMode::Acceleration},
                                          {"Impulse", ForceMode::Impulse},
                                          {"VelocityChange", ForceMode::VelocityChange}});
    // The strings are separate from the C++ names, so an enumerator can be renamed in code without
    // touching data, while changing a string changes what data must say.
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
    // These records can be fields of the joints below, so they are named before them.
    RegisterValueType<JointDrive>("JointDrive");
    RegisterValueType<SoftJointLimit>("SoftJointLimit");
    RegisterValueType<JointLimits>("JointLimits");

    // A new component needs its own line here, after any enum or record its fields use.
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
