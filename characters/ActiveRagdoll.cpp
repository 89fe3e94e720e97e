/*
 * Drives a physics body towards the pose of a second skeleton made of bare transforms, using the
 * springs of its joints. MakeActiveRagdoll prepares this: it converts character joints where
 * needed, mirrors the bones under a virtual body and gives every bone below the body root that has
 * a configurable joint a follower. From then on each follower's Update turns the local rotation of
 * its virtual bone into the joint's target rotation. The ragdoll's SetEnabled and SetSpring reach
 * the joints through the follower list. Bones are paired by their name paths, so both hierarchies
 * must keep the same names.
 */
#include "characters/ActiveRagdoll.h"

#include "engine/anim/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/data/Reflection.h"
#include "engine/physics/CharacterJoint.h"
#include "engine/physics/ConfigurableJoint.h"

#include <utility>

namespace {
void SetAngularMotions(engine::ConfigurableJoint* joint, engine::JointMotion motion) {
    joint->SetAngularXMotion(motion);
    joint->SetAngularYMotion(motion);
    joint->SetAngularZMotion(motion);
}

// Each drive is read, changed and written back, so its other settings survive. The two drives
// together cover all three angular axes.
void SetDriveSprings(engine::ConfigurableJoint* joint, float spring) {
    engine::JointDrive x = joint->AngularXDrive();
    x.positionSpring = spring;
    joint->SetAngularXDrive(x);
    engine::JointDrive yz = joint->AngularYZDrive();
    yz.positionSpring = spring;
    joint->SetAngularYZDrive(yz);
}

// Lists parents before their children, with paths relative to the starting transform, whose own
// name is left out: a Spine under Hips is listed as "Hips/Spine". This is the form Transform::Find
// takes on the other skeleton.
void ListBones(engine::Transform* parent, const std::string& path,
               std::vector<std::pair<std::string, engine::Transform*>>& out) {
    for (engine::Transform* child : parent->Children()) {
        const std::string childPath =
            path.empty() ? child->gameObject()->Name() : path + "/" + child->gameObject()->Name();
        out.emplace_back(childPath, child);
        ListBones(child, childPath, out);
    }
}
} // namespace

void ConfigurableJointRotationFollower::Initialize(engine::Transform* targetTransform,
                                                   engine::ConfigurableJoint* joint) {
    _targetTransform.Reset(targetTransform);
    _configurableJoint.Reset(joint);
    // Read from the X drive alone, although UpdateSpring later writes one value to both drives.
    _defaultSpring = joint ? joint->AngularXDrive().positionSpring : 0.0f;
    // Cleared so that a follower initialised again captures the rotation and axes of its new
    // joint.
    isSetUp = false;
    SetupJointSpace();
}

void ConfigurableJointRotationFollower::Start() {
    SetupJointSpace();
}

// Runs once per Initialize; the later call from Start then does nothing. Start matters for a
// follower whose handles were filled in through the reflected fields. Without a joint the flag
// stays false, so a later call can still succeed.
void ConfigurableJointRotationFollower::SetupJointSpace() {
    engine::ConfigurableJoint* joint = _configurableJoint.Get();
    if (isSetUp || !joint) return;
    isSetUp = true;
    // Targets are measured from this rotation, so it must be taken while the bone is still in the
    // pose the joint was set up in.
    _startLocalRotation = transform()->LocalRotation();
    // Builds a frame with the joint's axis as its right direction. Axis (1,0,0) and secondary axis
    // (0,1,0) give forward (0,0,1) and up (0,1,0). Up is computed anew, so the secondary axis need
    // not be exactly perpendicular, but it must not be parallel to the axis: the cross product
    // would be zero and could not be normalised.
    const engine::Vector3 forward = glm::normalize(glm::cross(joint->Axis(), joint->SecondaryAxis()));
    const engine::Vector3 up = glm::normalize(glm::cross(forward, joint->Axis()));
    _worldToJointSpace = engine::Quat::LookRotation(forward, up);
    _jointToWorldSpace = engine::Quat::Inverse(_worldToJointSpace);
    _spring = _defaultSpring;
}

void ConfigurableJointRotationFollower::Update() {
    engine::ConfigurableJoint* joint = _configurableJoint.Get();
    engine::Transform* target = _targetTransform.Get();
    // A follower without its virtual bone is not driven.
    if (_broken || !joint || !target) return;
    // The middle product is the way back from the virtual bone's rotation to the start rotation;
    // the outer two express it in the joint's frame. A virtual bone still at its start rotation
    // gives the identity, and one turned 30 degrees from it gives 30 degrees the other way, the
    // direction the joint's target rotation expects.
    joint->SetTargetRotation(_jointToWorldSpace * engine::Quat::Inverse(target->LocalRotation()) *
                             _startLocalRotation * _worldToJointSpace);
}

// Disabling writes zero to the drives but keeps _spring, so enabling restores the last strength.
void ConfigurableJointRotationFollower::UpdateSpring() {
    engine::ConfigurableJoint* joint = _configurableJoint.Get();
    if (_broken || !joint) return;
    SetDriveSprings(joint, Enabled() ? _spring : 0.0f);
}

// While disabled the value is only stored: SetSpring(200) leaves the drives at zero until
// SetEnabled(true) applies it.
void ConfigurableJointRotationFollower::SetSpring(float spring) {
    _spring = spring;
    if (Enabled()) UpdateSpring();
}

void ConfigurableJointRotationFollower::SetEnabled(bool enabled) {
    // Has to come first, since UpdateSpring reads Enabled() to choose between the stored spring
    // and zero. For a broken joint the flag still changes but the joint is left alone.
    Component::SetEnabled(enabled);
    engine::ConfigurableJoint* joint = _configurableJoint.Get();
    if (_broken || !joint) return;
    UpdateSpring();
    // Enabled, the spring alone holds the pose; disabled, the body hangs limp inside its limits.
    SetAngularMotions(joint, enabled ? engine::JointMotion::Free : engine::JointMotion::Limited);
}

void ConfigurableJointRotationFollower::OnJointBreak(float) {
    // Never cleared here, not even by Initialize: from now on Update, UpdateSpring and SetEnabled
    // leave the joint untouched.
    _broken = true;
}

void ConfigurableJointRotationFollower::Reflect(engine::TypeBuilder<ConfigurableJointRotationFollower>& t) {
    t.Field("_targetTransform", &ConfigurableJointRotationFollower::_targetTransform)
        .Field("_configurableJoint", &ConfigurableJointRotationFollower::_configurableJoint)
        .Field("_defaultSpring", &ConfigurableJointRotationFollower::_defaultSpring);
}

// Matches bones by path and skips those the target lacks. The two roots are handled separately, as
// the list leaves them out and their names may differ.
void RagdollUtility::CopyPose(engine::Transform* sourceRoot, engine::Transform* targetRoot) {
    if (!sourceRoot || !targetRoot) return;
    std::vector<std::pair<std::string, engine::Transform*>> bones;
    ListBones(sourceRoot, "", bones);
    targetRoot->SetPosition(sourceRoot->Position());
    targetRoot->SetRotation(sourceRoot->Rotation());
    for (const auto& [path, bone] : bones)
        if (engine::Transform* target = targetRoot->Find(path)) {
            // World poses are written, and moving a parent carries its children along, so this
            // relies on the parent-first order of the list; in the reverse order a finished child
            // would be displaced again.
            target->SetPosition(bone->Position());
            target->SetRotation(bone->Rotation());
        }
}

engine::ConfigurableJoint* RagdollUtility::ConvertToConfigurableJoint(engine::CharacterJoint* cj) {
    if (!cj) return nullptr;
    auto* joint = cj->gameObject()->AddComponent<engine::ConfigurableJoint>();
    joint->SetAnchor(cj->Anchor());
    joint->SetAutoConfigureConnectedAnchor(cj->AutoConfigureConnectedAnchor());
    joint->SetAxis(cj->Axis());
    joint->SetBreakForce(cj->BreakForce());
    joint->SetBreakTorque(cj->BreakTorque());
    joint->SetConnectedAnchor(cj->ConnectedAnchor());
    joint->SetConnectedBody(cj->ConnectedBody());
    joint->SetConnectedMassScale(cj->ConnectedMassScale());
    joint->SetEnableCollision(cj->EnableCollision());
    joint->SetMassScale(cj->MassScale());
    // The swing axis takes the role of the secondary axis. Accordingly the twist limits go to
    // angular X, swing 1 to Y and swing 2 to Z.
    joint->SetSecondaryAxis(cj->SwingAxis());
    joint->SetLowAngularXLimit(cj->LowTwistLimit());
    joint->SetHighAngularXLimit(cj->HighTwistLimit());
    joint->SetAngularYLimit(cj->Swing1Limit());
    joint->SetAngularZLimit(cj->Swing2Limit());
    // Only a joint with a connected body has its position locked; otherwise the linear motions
    // keep the new component's defaults.
    if (cj->ConnectedBody()) {
        joint->SetXMotion(engine::JointMotion::Locked);
        joint->SetYMotion(engine::JointMotion::Locked);
        joint->SetZMotion(engine::JointMotion::Locked);
    }
    SetAngularMotions(joint, engine::JointMotion::Limited);
    // Followers initialised after the conversion read this value back as their default spring.
    SetDriveSprings(joint, ActiveRagdoll::CONVERTED_SPRING);
    // The caller must go on with the returned joint and drop its pointer to the old one.
    engine::Destroy(cj);
    return joint;
}

// Copies strength, limits, motions and drives, but not anchors, axes, the connected body or the
// connected mass scale. The target must therefore already be attached in its own place.
void RagdollUtility::CopyConfigurableJoint(const engine::ConfigurableJoint* source,
                                           engine::ConfigurableJoint* target) {
    if (!source || !target) return;
    target->SetBreakForce(source->BreakForce());
    target->SetBreakTorque(source->BreakTorque());
    target->SetEnableCollision(source->EnableCollision());
    target->SetMassScale(source->MassScale());
    target->SetLowAngularXLimit(source->LowAngularXLimit());
    target->SetHighAngularXLimit(source->HighAngularXLimit());
    target->SetAngularYLimit(source->AngularYLimit());
    target->SetAngularZLimit(source->AngularZLimit());
    target->SetXMotion(source->XMotion());
    target->SetYMotion(source->YMotion());
    target->SetZMotion(source->ZMotion());
    target->SetAngularXMotion(source->AngularXMotion());
    target->SetAngularYMotion(source->AngularYMotion());
    target->SetAngularZMotion(source->AngularZMotion());
    target->SetAngularXDrive(source->AngularXDrive());
    target->SetAngularYZDrive(source->AngularYZDrive());
}

// May be run again: existing configurable joints, the virtual body and follower components are
// reused, and only the follower list is rebuilt. The checks come first, so a missing body or
// animator leaves everything unchanged.
void ActiveRagdoll::MakeActiveRagdoll() {
    // 1-2.
    engine::GameObject* body = _ragdollBody.Get();
    if (!body) {
        engine::Log::Error("_ragdollBodyをセットしてから実行してください");
        return;
    }
    if (!body->GetComponent<engine::Animator>()) {
        engine::Log::Error(body->Name() + ": the ragdoll body's animator has no skeleton mapping set");
        return;
    }
    // 3.
    if (body->GetComponentsInChildren<engine::ConfigurableJoint>(true).empty()) {
        // A single configurable joint anywhere in the body skips the conversion altogether.
        // Character joints beside it then stay as they are and their bones get no follower.
        engine::Log::Info(body->Name() + ": converting the character joints to configurable joints");
        for (engine::CharacterJoint* cj : body->GetComponentsInChildren<engine::CharacterJoint>(true))
            RagdollUtility::ConvertToConfigurableJoint(cj);
    }
    // 4. The new body is kept, so the followers below find their bones in it.
    if (!_virtualBody.Get()) {
        engine::Log::Info("VirtualBodyを作成します");
        // MirrorBones finds this object again by its name, so the name here and the path passed
        // below must agree.
        engine::GameObject* virtualBody = engine::GameObject::Create("VirtualBody", transform());
        virtualBody->transform()->SetLocalPosition(body->transform()->LocalPosition());
        virtualBody->transform()->SetLocalRotation(body->transform()->LocalRotation());
        virtualBody->transform()->SetLocalScale(body->transform()->LocalScale());
        virtualBody->AddComponent<engine::Animator>();
        _virtualBody.Reset(virtualBody);
        MirrorBones(body->transform(), "VirtualBody");
    }
    // 5.
    _followers.clear();
    // The list was emptied just before, so a second run does not enter the same follower twice.
    CollectFollowers(body->transform(), "");
}

// Copies names and local transforms only, no components. The copy of each parent is looked up by
// path from this object, which requires it to exist before its children are visited and siblings
// to have distinct names.
void ActiveRagdoll::MirrorBones(engine::Transform* parent, const std::string& path) {
    engine::Transform* mirrorParent = transform()->Find(path);
    if (!mirrorParent) return;
    for (engine::Transform* child : parent->Children()) {
        engine::GameObject* copy = engine::GameObject::Create(child->gameObject()->Name(), mirrorParent);
        copy->transform()->SetLocalScale(child->LocalScale());
        // Local values suffice because every copy hangs below the copy of its own parent.
        copy->transform()->SetLocalPosition(child->LocalPosition());
        copy->transform()->SetLocalRotation(child->LocalRotation());
        MirrorBones(child, path + "/" + child->gameObject()->Name());
    }
}

// Paths are relative to the body, without its name, so they also hold below the virtual body.
// Bones without a joint get no follower, but the search continues beneath them.
void ActiveRagdoll::CollectFollowers(engine::Transform* parent, const std::string& path) {
    engine::GameObject* virtualBody = _virtualBody.Get();
    for (engine::Transform* child : parent->Children()) {
        const std::string childPath = path + child->gameObject()->Name();
        if (auto* joint = child->GetComponent<engine::ConfigurableJoint>()) {
            auto* follower = child->GetComponent<ConfigurableJointRotationFollower>();
            if (!follower) follower = child->gameObject()->AddComponent<ConfigurableJointRotationFollower>();
            // If the virtual bone is not found the follower gets a null target; it still joins the
            // list and obeys SetSpring and SetEnabled, but its Update does nothing.
            follower->Initialize(virtualBody ? virtualBody->transform()->Find(childPath) : nullptr, joint);
            _followers.emplace_back(follower);
        }
        CollectFollowers(child, childPath + "/");
    }
}

// Handles whose follower no longer exists yield null and are skipped.
void ActiveRagdoll::SetEnabled(bool enabled) {
    Component::SetEnabled(enabled);
    for (const auto& handle : _followers)
        if (ConfigurableJointRotationFollower* follower = handle.Get()) follower->SetEnabled(enabled);
}

void ActiveRagdoll::SetSpring(float spring) {
    for (const auto& handle : _followers)
        if (ConfigurableJointRotationFollower* follower = handle.Get()) follower->SetSpring(spring);
}

// The strings are the names by which fields and methods are reached through reflection, so
// renaming a member in C++ must leave them as they are.
void ActiveRagdoll::Reflect(engine::TypeBuilder<ActiveRagdoll>& t) {
    t.Field("_ragdollBody", &ActiveRagdoll::_ragdollBody)
        .Field("_virtualBody", &ActiveRagdoll::_virtualBody)
        .Field("_followers", &ActiveRagdoll::_followers)
        .Method("MakeActiveRagdoll", &ActiveRagdoll::MakeActiveRagdoll)
        .Method("Enable", &ActiveRagdoll::Enable)
        .Method("Disable", &ActiveRagdoll::Disable)
        .Method("SetEnabled", &ActiveRagdoll::SetEnabled)
        .Method("SetSpring", &ActiveRagdoll::SetSpring);
}
