/*
 * Passes the component's calls on to the Bullet body behind `body_`, which exists only while the
 * scene's world simulates the component. Without one, velocities are kept aside and pushes are
 * dropped. Mass, kinematic and detection mode changes go through the world's BodyChanged, while
 * gravity, velocities and forces are set on the Bullet body directly. Pose setters write only the
 * transform; pose getters read Bullet for a dynamic body and the transform for a kinematic one.
 * The force methods all end in AddForceAtPosition, the torque methods in AddTorque.
 */
#include "engine/physics/Rigidbody.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/data/Reflection.h"
#include "engine/physics/PhysicsInternal.h"

#include <cmath>

namespace engine {
namespace {

// Creates the scene's world if it has none, and gives null without a game object or scene. Methods
// that found a `body_` use the result unchecked, since a body implies a world.
PhysicsWorld* WorldOf(const Component* c) {
    return c->gameObject() ? PhysicsWorld::Get(c->gameObject()->GetScene()) : nullptr;
}

bool Finite(const Vector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

} // namespace

void Rigidbody::SetMass(float value) {
    // Written as a negation so that NaN is caught too. Bullet treats mass 0 as a static body, so a
    // tiny positive mass takes its place.
    if (!(value > 0)) {
        Log::Warning("Rigidbody on " + Name() + ": mass must be positive, got " + std::to_string(value));
        value = 1e-7f;
    }
    mass = value;
    if (body_) WorldOf(this)->BodyChanged(this);
}

void Rigidbody::SetDrag(float value) {
    drag = std::max(value, 0.0f);
    // No real step has a length of -1, so damping worked out for an earlier step length no longer
    // counts as current.
    if (body_) body_->dampingDt = -1;
}

void Rigidbody::SetAngularDrag(float value) {
    angularDrag = std::max(value, 0.0f);
    if (body_) body_->dampingDt = -1;
}

void Rigidbody::SetUseGravity(bool value) {
    if (useGravity == value) return;
    useGravity = value;
    if (!body_) return;
    btRigidBody* rb = body_->rb.get();
    // The flag stops the Bullet world from handing its own gravity to this body again.
    rb->setFlags(value ? 0 : BT_DISABLE_WORLD_GRAVITY);
    rb->setGravity(value && !isKinematic ? ToBt(WorldOf(this)->Gravity()) : btVector3(0, 0, 0));
    // A sleeping body would otherwise stay where it is, even hanging in the air.
    rb->activate();
}

void Rigidbody::SetIsKinematic(bool value) {
    if (isKinematic == value) return;
    isKinematic = value;
    if (body_) WorldOf(this)->BodyChanged(this);
}

void Rigidbody::SetCollisionDetectionMode(CollisionDetectionMode value) {
    if (collisionDetectionMode == value) return;
    collisionDetectionMode = value;
    if (body_) WorldOf(this)->BodyChanged(this);
}

Vector3 Rigidbody::Velocity() const {
    return body_ ? FromBt(body_->rb->getLinearVelocity()) : pendingVelocity_;
}

void Rigidbody::SetVelocity(const Vector3& value) {
    // A NaN or infinite velocity would spread through the solver to other bodies, so it is dropped
    // and the old one stays.
    if (!Finite(value)) return;
    if (!body_) {
        pendingVelocity_ = value;
        return;
    }
    // A kinematic body is moved by its transform, so a velocity set on it is ignored.
    if (body_->kinematic) return;
    body_->rb->setLinearVelocity(ToBt(value));
    // Setting zero does not wake the body, so code that holds it still on every step lets it
    // sleep.
    if (value != Vec3::Zero) body_->rb->activate();
}

Vector3 Rigidbody::AngularVelocity() const {
    return body_ ? FromBt(body_->rb->getAngularVelocity()) : pendingAngularVelocity_;
}

void Rigidbody::SetAngularVelocity(const Vector3& value) {
    if (!Finite(value)) return;
    if (!body_) {
        pendingAngularVelocity_ = value;
        return;
    }
    if (body_->kinematic) return;
    body_->rb->setAngularVelocity(ToBt(value));
    if (value != Vec3::Zero) body_->rb->activate();
}

Vector3 Rigidbody::Position() const {
    if (!body_ || body_->kinematic) return transform()->Position();
    const btTransform& w = body_->rb->getWorldTransform();
    // Bullet's origin is the centre of mass, so the rotated offset is taken off to get the
    // object's position. Unrotated, with the origin at height 5 and `com` at (0, 1, 0), the object
    // is at height 4.
    return FromBt(w.getOrigin() - w.getBasis() * body_->com);
}

void Rigidbody::SetPosition(const Vector3& value) {
    // The world picks the move up from the transform before the next step.
    transform()->SetPosition(value);
}

Quaternion Rigidbody::Rotation() const {
    if (!body_ || body_->kinematic) return transform()->Rotation();
    return FromBt(body_->rb->getWorldTransform().getRotation());
}

void Rigidbody::SetRotation(const Quaternion& value) {
    transform()->SetRotation(value);
}

void Rigidbody::MovePosition(const Vector3& value) {
    transform()->SetPosition(value);
}

void Rigidbody::MoveRotation(const Quaternion& value) {
    transform()->SetRotation(value);
}

Vector3 Rigidbody::WorldCenterOfMass() const {
    if (!body_) return transform()->Position();
    // The reverse of the sum in Position, starting from the transform because that leads for a
    // kinematic body.
    if (body_->kinematic) return transform()->Position() + transform()->Rotation() * FromBt(body_->com);
    return FromBt(body_->rb->getWorldTransform().getOrigin());
}

Vector3 Rigidbody::GetPointVelocity(const Vector3& worldPoint) const {
    if (!body_) return pendingVelocity_;
    btRigidBody* rb = body_->rb.get();
    // Bullet wants the point relative to the centre of mass and adds spin cross arm to the linear
    // velocity: spin (0, 0, 2) with an arm of 3 along x adds (0, 6, 0).
    return FromBt(rb->getVelocityInLocalPoint(ToBt(worldPoint) - rb->getCenterOfMassPosition()));
}

void Rigidbody::AddForce(const Vector3& force, ForceMode mode) {
    // Aimed at the centre of mass the arm is zero, so the push causes no spin.
    AddForceAtPosition(force, WorldCenterOfMass(), mode);
}

void Rigidbody::AddRelativeForce(const Vector3& force, ForceMode mode) {
    AddForce(transform()->TransformDirection(force), mode);
}

void Rigidbody::AddForceAtPosition(const Vector3& force, const Vector3& position, ForceMode mode) {
    if (!body_ || body_->kinematic || !Finite(force) || !Finite(position)) return;
    btRigidBody* rb = body_->rb.get();
    btVector3 f = ToBt(force);
    btVector3 arm = ToBt(position) - rb->getCenterOfMassPosition();
    // Forces gather until the next step, impulses change the velocity at once. Multiplying by the
    // mass cancels Bullet's division by it: for a push of 10 through the centre of a body of mass
    // 2, Force accelerates by 5 and Acceleration by 10, Impulse adds a speed of 5 and
    // VelocityChange 10.
    switch (mode) {
    case ForceMode::Force:
        rb->applyForce(f, arm);
        break;
    case ForceMode::Acceleration:
        rb->applyForce(f * mass, arm);
        break;
    case ForceMode::Impulse:
        rb->applyImpulse(f, arm);
        break;
    case ForceMode::VelocityChange:
        rb->applyImpulse(f * mass, arm);
        break;
    }
    rb->activate();
}

void Rigidbody::AddTorque(const Vector3& torque, ForceMode mode) {
    if (!body_ || body_->kinematic || !Finite(torque)) return;
    btRigidBody* rb = body_->rb.get();
    btVector3 t = ToBt(torque);
    switch (mode) {
    case ForceMode::Force:
        rb->applyTorque(t);
        break;
    case ForceMode::Acceleration:
        // Inertia plays no part: the spin changes by torque times the step.
        rb->setAngularVelocity(rb->getAngularVelocity() + t * Time::fixedDeltaTime());
        break;
    case ForceMode::Impulse:
        rb->applyTorqueImpulse(t);
        break;
    case ForceMode::VelocityChange:
        // The whole amount is added at once: 5 adds 5 radians per second, where Acceleration with
        // a step of 0.02 adds 0.1.
        rb->setAngularVelocity(rb->getAngularVelocity() + t);
        break;
    }
    rb->activate();
}

void Rigidbody::AddRelativeTorque(const Vector3& torque, ForceMode mode) {
    AddTorque(transform()->TransformDirection(torque), mode);
}

void Rigidbody::AddExplosionForce(float explosionForce, const Vector3& explosionPosition,
                                  float explosionRadius, float upwardsModifier, ForceMode mode) {
    if (!body_ || body_->kinematic) return;
    Vector3 center = WorldCenterOfMass();
    float distance = Vec3::Distance(center, explosionPosition);
    if (explosionRadius > 0 && distance > explosionRadius) return;
    // Strength falls off linearly with the distance to the real explosion point: 0.7 at distance 3
    // of radius 10.
    float falloff = explosionRadius > 0 ? 1.0f - distance / explosionRadius : 1.0f;
    // Only the direction uses the lowered point. For a centre at (3, 0, 0), an explosion at the
    // origin and a modifier of 4, it is (0.6, 0.8, 0); a force of 100 with radius 10 then gives
    // (42, 56, 0).
    Vector3 lowered = explosionPosition - Vector3(0, upwardsModifier, 0);
    Vector3 direction = center - lowered;
    // A centre right on the lowered point has no direction to normalise, so the push goes straight
    // up.
    direction = Vec3::SqrMagnitude(direction) > 1e-12f ? Vec3::Normalized(direction) : Vec3::Up;
    AddForce(direction * (explosionForce * falloff), mode);
}

bool Rigidbody::IsSleeping() const {
    if (!body_) return false;
    int state = body_->rb->getActivationState();
    // A body that merely wants to deactivate still counts as awake.
    return state == ISLAND_SLEEPING;
}

void Rigidbody::Sleep() {
    if (!body_ || body_->kinematic) return;
    btRigidBody* rb = body_->rb.get();
    // Velocities are cleared first, or the body would go on with its old motion once woken.
    rb->setLinearVelocity(btVector3(0, 0, 0));
    rb->setAngularVelocity(btVector3(0, 0, 0));
    rb->setActivationState(ISLAND_SLEEPING);
}

void Rigidbody::WakeUp() {
    // Forced, because a plain activate skips kinematic bodies.
    if (body_) body_->rb->activate(true);
}

void Rigidbody::OnEnable() {
    if (PhysicsWorld* w = WorldOf(this)) w->AddBody(this);
}

void Rigidbody::OnDisable() {
    if (PhysicsWorld* w = WorldOf(this)) w->RemoveBody(this);
}

// Fields bind the data members themselves; the gravity and kinematic setters are bound as methods
// too, and those also update a live body.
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

} // namespace engine
