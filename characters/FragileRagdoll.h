// The game's human character: rigid-body parts linked by joints, posed by a clip until its first
// hit, then left to physics. Strong hits break joints; losing or burning an important part (the
// head) kills it, which fades its colours and counts it as an achieved completion target.
#pragma once

#include "characters/JointMapper.h"
#include "engine/core/Component.h"
#include "engine/core/Task.h"
#include "engine/data/Event.h"
#include "framework/EventEmitter.h"
#include "framework/LevelContracts.h"
#include "framework/ResourceNames.h"
#include "props/DamageSource.h"
#include "props/LevelBounds.h"
#include "props/ObjectSoundSource.h"

#include <vector>

namespace engine {
class Animation;
class Joint;
class ParticleSystem;
class Transform;
} // namespace engine

class AnimationPlayer;
class HeadActor;
class JointRelationships;

class FragileRagdoll : public engine::Component,
                       public IReceiveAttack,
                       public Corvane::ILevelCompleteCondition,
                       public ILevelBoundsTarget {
public:
    struct PartData {
        engine::Handle<engine::Rigidbody> Body;
        // Links the part to its parent part; none on the root.
        engine::Handle<engine::Joint> Joint;
        engine::Handle<JointRelationships> Relationships;
        // Broken on request; the delayed ragdoll step must not make it whole again.
        bool breakRequested = false;
    };

    void ReceiveAttack(engine::Rigidbody* rigidbody, float damage, const DamageSource::Attribute& attribute,
                       engine::Collider* hitCollider, std::optional<engine::Vector3> hitPosition) override;
    engine::Event<>& OnComplete() override { return onComplete; }
    // An important part knocked off the field counts as a death.
    void LeaveLevel() override { HandleDead(); }

    // Returns at once; the joints become breakable after a short delay while alive.
    void ToRagdoll(bool isApplyLittleForce);
    void BreakAllJoints();
    void BreakJoint(engine::Joint* joint);
    void BreakJoint(engine::Rigidbody* body);
    void BreakStakeholders(engine::Rigidbody* body);

    bool IsAlive() const { return isAlive; }
    float CurrentMaxForce() const { return currentMaxForce; }
    float CurrentMaxTorque() const { return currentMaxTorque; }
    engine::Transform* HeadTransform() const;
    const std::vector<PartData>& Parts() const { return parts; }
    const JointMapper& Mapper() const { return jointMapper; }

    Corvane::AnimationsList animationName = Corvane::AnimationsList::AnimationsIdle1;
    // Stopped on the first hit.
    engine::Handle<engine::Animation> optionalAnimation;
    // Its animator being enabled means the character is still animated.
    engine::Handle<AnimationPlayer> animationPlayer;
    // Parent of all body parts.
    engine::Handle<engine::GameObject> jointContainer;
    // Losing or burning one of these kills the character.
    std::vector<engine::Handle<engine::GameObject>> importantParts;
    std::vector<engine::Handle<engine::GameObject>> ignoreSoundParts;
    engine::Handle<engine::ParticleSystem> breakEffect;
    // Required.
    engine::Handle<HeadActor> headActor;
    // Given to every joint once a ragdoll; also the scale of the head's strain ratios.
    float maxBreakForce = 10000;
    float maxBreakTorque = 10000;
    float deadSaturation = 0.75f;
    float deadValue = 0.75f;
    float breakShakeAmount = 1;
    float breakShakeDuration = 0.1f;
    float breakHitStopDuration = 0.05f;
    float deadHitStopDuration = 0.3f;
    // Hit points of each jointed part; 0 or less means none.
    int maxHP = -1;
    bool isImmediateRagdoll = false;
    engine::Event<> onRagdoll;
    engine::Event<> onComplete;

    static void Reflect(engine::TypeBuilder<FragileRagdoll>& t);

    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    void SetupParts();
    void UpdateParts();
    engine::Task RagdollRoutine(bool isApplyLittleForce);
    void HandleJointBreak(engine::Joint* joint, float force);
    void HandleDead();
    void ApplyBurn(engine::Rigidbody* body);
    void HandleSoundEvent(const ObjectSoundSource::SoundEventData& payload);
    void PlayBreakEffect(const engine::Vector3& position);
    bool IsImportant(const engine::GameObject* part) const;
    PartData* PartOf(const engine::Joint* joint);

    std::vector<engine::Handle<engine::Rigidbody>> rigidbodies;
    std::vector<PartData> parts;
    JointMapper jointMapper;
    // Scratch list of stakeholder searches, so hits allocate nothing.
    std::vector<engine::Rigidbody*> stakeholders;
    bool isAlive = true;
    float currentMaxForce = 0;
    float currentMaxTorque = 0;
    Corvane::EventEmitter::ListenerId soundListener = 0;
};
