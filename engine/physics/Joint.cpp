/*
 * Implements the joint types shared by the physics world: their setters, their reflected fields
 * and the Setup() methods that turn those fields into one common JointSetup. A setter stores its
 * value and then calls SetupChanged() or FramesChanged(), which pass the change to the world as a
 * light update or as a rebuild. Both do nothing until the joint has its entry in the world, so
 * fields can be filled in any order before OnEnable(). Mass scales are stored without any notice.
 */
#include "engine/physics/Joint.h"

#include "engine/core/GameObject.h"
#include "engine/data/Reflection.h"
#include "engine/physics/CharacterJoint.h"
#include "engine/physics/ConfigurableJoint.h"
#include "engine/physics/FixedJoint.h"
#include "engine/physics/HingeJoint.h"
#include "engine/physics/PhysicsInternal.h"

namespace engine {
namespace {

// Bullet's constraints have no mass scales, no force cap on a spring and no early-acting limit;
// their limits close softly, so a limit's bounce never shows either.
constexpr const char* NOT_SIMULATED = "is not simulated: the value has no effect";

// Null when the component has no game object, so callers test the result before using it.
PhysicsWorld* WorldOf(const Component* c) {
    return c->gameObject() ? PhysicsWorld::Get(c->gameObject()->GetScene()) : nullptr;
}

} // namespace

// WarnWhenSet comes right after the field it speaks of, here maximumForce; keep the two together
// when adding fields.
void JointDrive::Reflect(TypeBuilder<JointDrive>& t) {
    t.Field("positionSpring", &JointDrive::positionSpring, NOT_NEGATIVE)
        .Field("positionDamper", &JointDrive::positionDamper, NOT_NEGATIVE)
        .Field("maximumForce", &JointDrive::maximumForce, NOT_NEGATIVE)
        .WarnWhenSet(NOT_SIMULATED);
}

// Only `limit` reaches the simulation: the Setup() methods below copy that number and leave
// bounciness and contactDistance behind.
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

// A null body ties the joint to the world instead. The constraint is built between two given
// bodies, so a new partner means a rebuild.
void Joint::SetConnectedBody(Rigidbody* body) {
    connectedBody.Reset(body);
    FramesChanged();
}

void Joint::SetAnchor(const Vector3& value) {
    anchor = value;
    FramesChanged();
}

// Giving the anchor by hand switches automatic configuration off, and does so before the rebuild
// is asked for, so the world sees both fields in agreement.
void Joint::SetConnectedAnchor(const Vector3& value) {
    connectedAnchor = value;
    autoConfigureConnectedAnchor = false;
    FramesChanged();
}

// Leaves connectedAnchor as it is; only the flag changes here.
void Joint::SetAutoConfigureConnectedAnchor(bool value) {
    autoConfigureConnectedAnchor = value;
    FramesChanged();
}

void Joint::SetAxis(const Vector3& value) {
    axis = value;
    FramesChanged();
}

// Bullet takes this choice when a constraint is added to its world, so a change needs a rebuild,
// not just new settings. The early return spares that work when nothing changed.
void Joint::SetEnableCollision(bool value) {
    if (enableCollision == value) return;
    enableCollision = value;
    FramesChanged();
}

// Stored only, with no call to the world, because the value has no effect on the simulation.
void Joint::SetMassScale(float value) {
    massScale = value;
}

void Joint::SetConnectedMassScale(float value) {
    connectedMassScale = value;
}

// For limits, motions and drives: `false` tells the world that the joint frames are unchanged.
// Without an entry there is nothing to update and the field simply keeps its new value.
void Joint::SetupChanged() {
    if (entry_)
        if (PhysicsWorld* w = WorldOf(this)) w->JointChanged(this, false);
}

// For bodies, anchors and axes: `true` asks for the constraint to be built again.
void Joint::FramesChanged() {
    if (entry_)
        if (PhysicsWorld* w = WorldOf(this)) w->JointChanged(this, true);
}

void Joint::OnEnable() {
    if (PhysicsWorld* w = WorldOf(this)) w->AddJoint(this);
}

void Joint::OnDisable() {
    if (PhysicsWorld* w = WorldOf(this)) w->RemoveJoint(this);
}

// connectedBody is the only object handle Joint declares. A joint type that adds another must
// override this, remap its own and call this version too.
void Joint::RemapReferences(const ObjectRemap& remap) {
    remap.Remap(connectedBody);
    Component::RemapReferences(remap);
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

// Adds no fields: a fixed joint is the default JointSetup, with all six axes locked.
void FixedJoint::Reflect(TypeBuilder<FixedJoint>& t) {
    t.Base<Joint>();
}

void HingeJoint::SetUseLimits(bool value) {
    useLimits = value;
    SetupChanged();
}

void HingeJoint::SetLimits(const JointLimits& value) {
    limits = value;
    SetupChanged();
}

// Opens only angular x, the turn about `axis`; the other five axes stay locked by the JointSetup
// defaults. The secondary axis must not be parallel to `axis`: for (1, 0, 0) the dot product with
// up is 0 and up is used, for (0, 1, 0) or its opposite it is 1 in size and forward is used.
JointSetup HingeJoint::Setup() const {
    JointSetup s;
    s.angular[0] = useLimits ? JointMotion::Limited : JointMotion::Free;
    // Copied even when useLimits is off; the motion is then Free, so the angles do not bind.
    s.angularLow[0] = limits.min;
    s.angularHigh[0] = limits.max;
    // Any axis across the hinge will do; prefer up so the frame is predictable.
    s.secondaryAxis =
        std::fabs(Vec3::Dot(Vec3::Normalized(axis), Vec3::Up)) > 0.99f ? Vec3::Forward : Vec3::Up;
    return s;
}

void HingeJoint::Reflect(TypeBuilder<HingeJoint>& t) {
    t.Base<Joint>().Field("useLimits", &HingeJoint::useLimits).Field("limits", &HingeJoint::limits);
}

// The swing axis becomes the secondary axis of the joint frame, hence a rebuild where the limits
// below need only new settings.
void CharacterJoint::SetSwingAxis(const Vector3& value) {
    swingAxis = value;
    FramesChanged();
}

void CharacterJoint::SetLowTwistLimit(const SoftJointLimit& value) {
    lowTwistLimit = value;
    SetupChanged();
}

void CharacterJoint::SetHighTwistLimit(const SoftJointLimit& value) {
    highTwistLimit = value;
    SetupChanged();
}

void CharacterJoint::SetSwing1Limit(const SoftJointLimit& value) {
    swing1Limit = value;
    SetupChanged();
}

void CharacterJoint::SetSwing2Limit(const SoftJointLimit& value) {
    swing2Limit = value;
    SetupChanged();
}

// Linear motion keeps its locked default, so the bodies stay joined at the anchor while all three
// angles move within limits.
JointSetup CharacterJoint::Setup() const {
    JointSetup s;
    s.secondaryAxis = swingAxis;
    for (int i = 0; i < 3; ++i) s.angular[i] = JointMotion::Limited;
    // Twist bounds are signed and independent, so a low of -20 and a high of 70 pass through
    // unchanged.
    s.angularLow[0] = lowTwistLimit.limit;
    s.angularHigh[0] = highTwistLimit.limit;
    // A swing has one limit for both directions: 40 becomes -40 to 40.
    s.angularLow[1] = -swing1Limit.limit;
    s.angularHigh[1] = swing1Limit.limit;
    s.angularLow[2] = -swing2Limit.limit;
    s.angularHigh[2] = swing2Limit.limit;
    return s;
}

void CharacterJoint::Reflect(TypeBuilder<CharacterJoint>& t) {
    t.Base<Joint>()
        .Field("swingAxis", &CharacterJoint::swingAxis)
        .Field("lowTwistLimit", &CharacterJoint::lowTwistLimit)
        .Field("highTwistLimit", &CharacterJoint::highTwistLimit)
        .Field("swing1Limit", &CharacterJoint::swing1Limit)
        .Field("swing2Limit", &CharacterJoint::swing2Limit);
}

void ConfigurableJoint::SetSecondaryAxis(const Vector3& value) {
    secondaryAxis = value;
    FramesChanged();
}

// Writes the setters for fields that leave the joint frame alone. A field that shapes the frame
// must not use it, since it calls SetupChanged(); SetSecondaryAxis is written out above for that
// reason. Type carries its own const and reference, to match the declaration in the header.
#define CONFIGURABLE_SETTER(Name, Type, field)                                                               \
    void ConfigurableJoint::Set##Name(Type value) {                                                          \
        field = value;                                                                                       \
        SetupChanged();                                                                                      \
    }
CONFIGURABLE_SETTER(XMotion, JointMotion, xMotion)
CONFIGURABLE_SETTER(YMotion, JointMotion, yMotion)
CONFIGURABLE_SETTER(ZMotion, JointMotion, zMotion)
CONFIGURABLE_SETTER(AngularXMotion, JointMotion, angularXMotion)
CONFIGURABLE_SETTER(AngularYMotion, JointMotion, angularYMotion)
CONFIGURABLE_SETTER(AngularZMotion, JointMotion, angularZMotion)
CONFIGURABLE_SETTER(LinearLimit, const SoftJointLimit&, linearLimit)
CONFIGURABLE_SETTER(LowAngularXLimit, const SoftJointLimit&, lowAngularXLimit)
CONFIGURABLE_SETTER(HighAngularXLimit, const SoftJointLimit&, highAngularXLimit)
CONFIGURABLE_SETTER(AngularYLimit, const SoftJointLimit&, angularYLimit)
CONFIGURABLE_SETTER(AngularZLimit, const SoftJointLimit&, angularZLimit)
CONFIGURABLE_SETTER(AngularXDrive, const JointDrive&, angularXDrive)
CONFIGURABLE_SETTER(AngularYZDrive, const JointDrive&, angularYZDrive)
CONFIGURABLE_SETTER(TargetRotation, const Quaternion&, targetRotation)
#undef CONFIGURABLE_SETTER

JointSetup ConfigurableJoint::Setup() const {
    // The motions are all overwritten below, since JointSetup starts locked and this joint starts
    // free. A new axis setting has to be copied here as well, or it never reaches the world.
    JointSetup s;
    s.secondaryAxis = secondaryAxis;
    s.linear[0] = xMotion;
    s.linear[1] = yMotion;
    s.linear[2] = zMotion;
    s.linearLimit = linearLimit.limit;
    s.angular[0] = angularXMotion;
    s.angular[1] = angularYMotion;
    s.angular[2] = angularZMotion;
    // Only x has separate bounds and they are taken as given, so a lower bound below zero must be
    // stored as a negative number.
    s.angularLow[0] = lowAngularXLimit.limit;
    s.angularHigh[0] = highAngularXLimit.limit;
    // Y and z are mirrored: a limit of 30 gives -30 and 30.
    s.angularLow[1] = -angularYLimit.limit;
    s.angularHigh[1] = angularYLimit.limit;
    s.angularLow[2] = -angularZLimit.limit;
    s.angularHigh[2] = angularZLimit.limit;
    // Drives are copied whole, maximumForce included, though that value is not simulated.
    s.angularXDrive = angularXDrive;
    s.angularYZDrive = angularYZDrive;
    s.targetRotation = targetRotation;
    return s;
}

// Base<Joint>() brings in the shared fields, so only this type's own are listed.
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

} // namespace engine
