// An active ragdoll: a physical body whose configurable joints keep following an invisible,
// animated copy of its bones (the virtual body). Setup converts the joints, builds the virtual
// body and one follower per joint; the followers are switched on and off, or re-sprung, together.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Math.h"

#include <string>
#include <vector>

namespace engine {
class CharacterJoint;
class ConfigurableJoint;
class GameObject;
class Transform;
template <class T>
class TypeBuilder;
} // namespace engine

// Drives one configurable joint, by its angular spring, toward the local rotation of the matching
// virtual bone.
class ConfigurableJointRotationFollower : public engine::Component {
public:
    void Initialize(engine::Transform* targetTransform, engine::ConfigurableJoint* joint);
    void SetSpring(float spring);
    void SetEnabled(bool enabled);
    void UpdateSpring();

    engine::Transform* TargetTransform() const { return _targetTransform.Get(); }
    engine::ConfigurableJoint* Joint() const { return _configurableJoint.Get(); }
    float Spring() const { return _spring; }
    bool IsBroken() const { return _broken; }

    engine::Handle<engine::Transform> _targetTransform;
    engine::Handle<engine::ConfigurableJoint> _configurableJoint;
    float _defaultSpring = 0;

    static void Reflect(engine::TypeBuilder<ConfigurableJointRotationFollower>& t);

    void Start() override;
    void Update() override;
    void OnJointBreak(float breakForce) override;

private:
    void SetupJointSpace();

    engine::Quaternion _startLocalRotation{1, 0, 0, 0};
    engine::Quaternion _worldToJointSpace{1, 0, 0, 0};
    engine::Quaternion _jointToWorldSpace{1, 0, 0, 0};
    float _spring = 0;
    bool _broken = false;
    bool isSetUp = false;
};

class RagdollUtility {
public:
    // Puts every bone under `targetRoot` at the world pose of the bone with the same path under
    // `sourceRoot`; bones missing there are skipped.
    static void CopyPose(engine::Transform* sourceRoot, engine::Transform* targetRoot);
    // Replaces a character joint with an equivalent configurable one, sprung at 180.
    static engine::ConfigurableJoint* ConvertToConfigurableJoint(engine::CharacterJoint* characterJoint);
    static void CopyConfigurableJoint(const engine::ConfigurableJoint* source,
                                      engine::ConfigurableJoint* target);
};

class ActiveRagdoll : public engine::Component {
public:
    static constexpr float CONVERTED_SPRING = 180;

    // Run on the character while it is built.
    void MakeActiveRagdoll();
    void Enable() { SetEnabled(true); }
    void Disable() { SetEnabled(false); }
    void SetEnabled(bool enabled);
    void SetSpring(float spring);

    const std::vector<engine::Handle<ConfigurableJointRotationFollower>>& Followers() const {
        return _followers;
    }

    // Root of the physical body; carries an animator.
    engine::Handle<engine::GameObject> _ragdollBody;
    // Made by the setup when missing.
    engine::Handle<engine::GameObject> _virtualBody;
    std::vector<engine::Handle<ConfigurableJointRotationFollower>> _followers;

    static void Reflect(engine::TypeBuilder<ActiveRagdoll>& t);

private:
    void MirrorBones(engine::Transform* parent, const std::string& path);
    void CollectFollowers(engine::Transform* parent, const std::string& path);
};
