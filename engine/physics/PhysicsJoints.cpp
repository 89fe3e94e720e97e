// Joints: building their constraints once both bodies are simulated, applying their settings,
// and breaking them when a step took more than their break force or torque.
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/physics/PhysicsWorldImpl.h"

#include <algorithm>
#include <cmath>

namespace engine {

// Gives a joint component its record, reusing a spare one if possible. A component that already
// has a record is left alone. The constraint is built later by BuildJoint, since the bodies may
// not be simulated yet.
void PhysicsWorld::Impl::AddJoint(Joint* component) {
    if (component->entry_) return;
    std::unique_ptr<PhysicsJointEntry> owned;
    if (!spareJoints.empty()) {
        owned = std::move(spareJoints.back());
        spareJoints.pop_back();
        *owned = PhysicsJointEntry();
    } else {
        owned = std::make_unique<PhysicsJointEntry>();
    }
    PhysicsJointEntry* j = owned.get();
    j->component = component;
    j->handle.Reset(component);
    component->entry_.ptr = j;
    joints.push_back(std::move(owned));
    // Room for every joint to be removed at once.
    if (spareJoints.capacity() < joints.capacity()) spareJoints.reserve(joints.capacity());
    QueueJoint(j);
}

// Takes the constraint out of the world before freeing it, because the world keeps a raw pointer.
// A joint that is not broken is queued again, so it can be rebuilt when its bodies allow.
void PhysicsWorld::Impl::DropConstraint(PhysicsJointEntry* j) {
    if (j->constraint) {
        world.removeConstraint(j->constraint.get());
        j->constraint.reset();
    }
    for (PhysicsBody* b : {j->a, j->b})
        if (b) b->joints.erase(std::remove(b->joints.begin(), b->joints.end(), j), b->joints.end());
    j->a = j->b = nullptr;
    if (!j->broken) QueueJoint(j);
}

void PhysicsWorld::Impl::RemoveJoint(Joint* component) {
    PhysicsJointEntry* j = component->entry_.ptr;
    if (!j) return;
    // Set before DropConstraint so that the joint is not queued again while it is being removed.
    j->broken = true;
    DropConstraint(j);
    // The joint may still be waiting from earlier, and the queue holds raw pointers to records.
    queuedJoints.erase(std::remove(queuedJoints.begin(), queuedJoints.end(), j), queuedJoints.end());
    component->entry_.ptr = nullptr;
    auto it = std::find_if(joints.begin(), joints.end(), [j](const auto& p) { return p.get() == j; });
    if (it != joints.end()) {
        // The spare record must not keep pointing at a component that is going away.
        j->component = nullptr;
        j->handle.Reset(nullptr);
        spareJoints.push_back(std::move(*it));
        joints.erase(it);
    }
}

// Builds a right-handed orthonormal basis with x along the axis. The result has x, y and z as
// columns, though the constructor takes rows. Axis (1, 0, 0) with secondary (0, 1, 0) gives the
// identity.
btMatrix3x3 PhysicsWorld::Impl::JointBasis(const Vector3& axis, const Vector3& secondary) {
    btVector3 x = ToBt(axis);
    // A zero axis cannot be normalised, so x is used instead.
    if (x.length2() < 1e-12f) x.setValue(1, 0, 0);
    x.normalize();
    btVector3 z = x.cross(ToBt(secondary));
    // A secondary axis that is zero or parallel to x gives no cross product. A world axis well
    // away from x replaces it: for x = (1, 0, 0) that is (0, 1, 0), giving z = (0, 0, 1).
    if (z.length2() < 1e-12f) {
        btVector3 other = std::fabs(x.x()) < 0.9f ? btVector3(1, 0, 0) : btVector3(0, 1, 0);
        z = x.cross(other);
    }
    z.normalize();
    btVector3 y = z.cross(x);
    return btMatrix3x3(x.x(), y.x(), z.x(), x.y(), y.y(), z.y(), x.z(), y.z(), z.z());
}

// Bullet frames from the stored object-space frames, for the bodies' current centres of
// mass and scales.
void PhysicsWorld::Impl::ApplyFrames(PhysicsJointEntry* j) {
    if (!j->constraint) return;
    Joint* c = j->component;
    btTransform fa = j->frameA, fb = j->frameB;
    // Bullet measures from the centre of mass, so the anchor is scaled and then shifted. Anchor
    // (0, 1, 0) at scale 2 with the centre at (0, 0.5, 0) becomes (0, 1.5, 0).
    fa.setOrigin(ToBt(c->anchor * j->a->component->transform()->LossyScale()) - j->a->com);
    if (j->b)
        fb.setOrigin(ToBt(c->connectedAnchor * j->b->component->transform()->LossyScale()) - j->b->com);
    else
        fb.setOrigin(ToBt(c->connectedAnchor));
    j->constraint->setFrames(fa, fb);
}

// Copies the component's settings onto an existing constraint. Axes 0 to 2 are linear, 3 to 5
// angular. In Bullet, equal limits lock an axis and a lower limit above the upper one frees it.
void PhysicsWorld::Impl::ApplySetup(PhysicsJointEntry* j) {
    btGeneric6DofSpring2Constraint* k = j->constraint.get();
    JointSetup s = j->component->Setup();
    for (int i = 0; i < 3; ++i) {
        switch (s.linear[i]) {
        case JointMotion::Locked:
            k->setLimit(i, 0, 0);
            break;
        case JointMotion::Limited:
            k->setLimit(i, -s.linearLimit, s.linearLimit);
            break;
        case JointMotion::Free:
            k->setLimit(i, 1, -1);
            break;
        }
    }
    btVector3 target;
    btGeneric6DofSpring2Constraint::matrixToEulerXYZ(btMatrix3x3(ToBt(s.targetRotation)), target);
    // Negating swaps the ends: a range of -20 to 45 degrees becomes about -0.785 to 0.349 radians.
    for (int i = 0; i < 3; ++i) {
        // Bullet measures the connected frame against this one: the opposite sense.
        float lo = -s.angularHigh[i] * Mathf::DEG2RAD, hi = -s.angularLow[i] * Mathf::DEG2RAD;
        // The middle angle of an XYZ Euler triple only spans a quarter turn each way, so its
        // limits stay just inside that.
        if (i == 1) {
            lo = std::max(lo, -1.55f);
            hi = std::min(hi, 1.55f);
        }
        switch (s.angular[i]) {
        case JointMotion::Locked:
            k->setLimit(3 + i, 0, 0);
            break;
        case JointMotion::Limited:
            // Ordering the ends matters, since a reversed range would free the axis instead of
            // limiting it.
            k->setLimit(3 + i, std::min(lo, hi), std::max(lo, hi));
            break;
        case JointMotion::Free:
            k->setLimit(3 + i, 1, -1);
            break;
        }
        const JointDrive& d = i == 0 ? s.angularXDrive : s.angularYZDrive;
        bool drive = s.angular[i] != JointMotion::Locked && (d.positionSpring > 0 || d.positionDamper > 0);
        // Called for undriven axes too, so a drive that was turned off does not leave its old
        // spring running.
        k->enableSpring(3 + i, drive);
        if (drive) {
            k->setStiffness(3 + i, d.positionSpring);
            k->setDamping(3 + i, d.positionDamper);
            k->setEquilibriumPoint(3 + i, target[i]);
        }
    }
    j->setupDirty = false;
}

// Creates the constraint once both bodies are simulated; false while waiting for them.
bool PhysicsWorld::Impl::BuildJoint(PhysicsJointEntry* j) {
    // A broken joint counts as done, so it does not go on waiting for bodies.
    if (j->broken) return true;
    Joint* c = j->component;
    if (j->constraint) {
        if (j->setupDirty) ApplySetup(j);
        return true;
    }
    Rigidbody* own = c->GetComponent<Rigidbody>();
    if (!own || !own->body_) return false;
    Rigidbody* other = c->connectedBody.Get();
    if (other && !other->body_) return false;
    PhysicsBody* a = own->body_.ptr;
    PhysicsBody* b = other ? other->body_.ptr : nullptr;
    // Returning true ends the wait; retrying could not help while both ends are the same body.
    if (a == b) {
        Log::Warning("Joint on " + c->Name() + " is connected to its own body; ignored");
        return true;
    }
    // The rest pose is taken once, at the first build. A later rebuild reuses it, so bodies that
    // have moved since are pulled back to the original arrangement.
    if (!j->framesSet) {
        JointSetup s = c->Setup();
        btMatrix3x3 basis = JointBasis(c->axis, s.secondaryAxis);
        Transform* ta = c->transform();
        btMatrix3x3 world = btMatrix3x3(ToBt(ta->Rotation())) * basis;
        j->frameA.setBasis(basis);
        // The transpose undoes the other body's rotation, so both frames start out aligned in the
        // world. Without a second body the frame stays in world space.
        j->frameB.setBasis(b ? btMatrix3x3(ToBt(other->transform()->Rotation())).transpose() * world : world);
        if (c->autoConfigureConnectedAnchor) {
            Vector3 worldAnchor = ta->TransformPoint(c->anchor);
            c->connectedAnchor = b ? other->transform()->InverseTransformPoint(worldAnchor) : worldAnchor;
        }
        j->framesSet = true;
    }
    j->a = a;
    j->b = b;
    // The identity frames are placeholders that ApplyFrames replaces before the constraint enters
    // the world. The fixed body stands for the world when b is null.
    j->constraint = std::make_unique<btGeneric6DofSpring2Constraint>(
        *a->rb, b ? *b->rb : btTypedConstraint::getFixedBody(), btTransform::getIdentity(),
        btTransform::getIdentity(), RO_XYZ);
    // Bullet writes the step's forces through this pointer, so the record must outlive the
    // constraint.
    j->constraint->setJointFeedback(&j->feedback);
    j->feedback = btJointFeedback();
    ApplyFrames(j);
    ApplySetup(j);
    world.addConstraint(j->constraint.get(), !c->enableCollision);
    a->joints.push_back(j);
    if (b) b->joints.push_back(j);
    // A sleeping body would not react to the new constraint until something else woke it.
    a->rb->activate(true);
    if (b) b->rb->activate(true);
    return true;
}

// Publishes the forces of the last step and breaks joints over either limit. The callbacks wait
// for DispatchAll, so user code cannot change the joint list during this loop.
void PhysicsWorld::Impl::CheckJoints() {
    breaks.clear();
    for (auto& owned : joints) {
        PhysicsJointEntry* j = owned.get();
        if (!j->constraint) continue;
        Joint* c = j->component;
        btVector3 f = j->feedback.m_appliedForceBodyA, tq = j->feedback.m_appliedTorqueBodyA;
        c->currentForce_ = FromBt(f);
        c->currentTorque_ = FromBt(tq);
        float force = f.length(), torque = tq.length();
        // A limit of zero or less breaks at the first check, even with no load; an infinite one is
        // never exceeded.
        bool breakByForce = c->breakForce <= 0 || force > c->breakForce;
        bool breakByTorque = c->breakTorque <= 0 || torque > c->breakTorque;
        if (!breakByForce && !breakByTorque) continue;
        // Marked first, or DropConstraint would queue the joint to be built again.
        j->broken = true;
        DropConstraint(j);
        breaks.push_back({j->handle, force});
    }
}

} // namespace engine
