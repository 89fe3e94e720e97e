/*
 * Carries a jointed character from a played clip to free physics and on to its death. Start lists
 * the bodies as parts, holds them kinematic with unbreakable joints and hooks a listener to each
 * joint. The first hit runs RagdollRoutine, which stops the animator, frees the bodies and, after
 * a short wait, gives the joints real limits. Hits break joints by zeroing those limits; breaks
 * are then handled in HandleJointBreak. An important part that breaks off, burns or leaves the
 * field leads to HandleDead, which takes effect once. Meanwhile Update passes the highest joint
 * strain to the head, whose face reacts to it.
 */
#include "characters/FragileRagdoll.h"

#include "characters/AnimationPlayer.h"
#include "characters/HeadActor.h"
#include "characters/JointBreakEvent.h"
#include "characters/JointRelationships.h"
#include "engine/anim/Animation.h"
#include "engine/core/Color.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/data/Reflection.h"
#include "engine/physics/Joint.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Material.h"
#include "engine/render/ParticleSystem.h"
#include "framework/MainSystem.h"
#include "framework/Promise.h"
#include "framework/Utils.h"
#include "presentation/CollisionEvent.h"
#include "props/HPModule.h"
#include "props/ObjectMaterial.h"
#include "slash/LookAtData.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
// A starting reservation, not a limit: the vectors still grow if a character has more bodies.
constexpr size_t PART_CAPACITY = 32;
constexpr int SOUND_GROUP_ID = 1234;
constexpr int RAGDOLL_DELAY_MS = 10;
// Bounds the random push: a vector inside the unit sphere times 0.5 is at most 0.5 long.
constexpr float LITTLE_FORCE = 0.5f;

// A part knocked off the field takes its character's death along.
class RagdollBoundsRelay : public engine::Component, public ILevelBoundsTarget {
public:
    // Filled by SetupParts right after the relay is added. Being a handle, it yields null once the
    // character is gone, and LeaveLevel then does nothing.
    engine::Handle<FragileRagdoll> ragdoll;
    void LeaveLevel() override {
        if (FragileRagdoll* owner = ragdoll.Get()) owner->LeaveLevel();
    }
};

// Share of a limit in use, held between 0 and 1: 2500 of 10000 gives 0.25 and 15000 gives 1. A
// limit of 0 reports no strain instead of dividing by zero.
float Ratio(float value, float limit) {
    return limit == 0 ? 0.0f : std::clamp(value / limit, 0.0f, 1.0f);
}
} // namespace

void FragileRagdoll::Start() {
    // 1-2.
    SetupParts();
    // BreakStakeholders and ApplyBurn query this mapping to find which bodies a hit affects, and
    // HandleJointBreak reports each break to it.
    jointMapper.Mapping(jointContainer.Get());
    // Sized now: it wakes at the first joint break, in the running level.
    if (engine::ParticleSystem* effect = breakEffect.Get()) effect->Reserve();
    // 3-4.
    if (AnimationPlayer* player = animationPlayer.Get()) player->Play(animationName);
    // Must come after SetupParts, because the routine walks the parts list to free the bodies. The
    // gentle push is asked for only here; hits pass false.
    if (isImmediateRagdoll) ToRagdoll(true);
    // 5.
    soundListener = Corvane::EventEmitter::Singleton().On<ObjectSoundSource::SoundEventData>(
        [handle = engine::Handle<FragileRagdoll>(this)](const ObjectSoundSource::SoundEventData& payload) {
            if (FragileRagdoll* self = handle.Get()) self->HandleSoundEvent(payload);
        });
}

// Rebuilds both lists from the bodies under jointContainer and equips each part for breaking,
// damage, sound and level bounds. Without a container the lists stay empty, and later loops over
// them do nothing.
void FragileRagdoll::SetupParts() {
    rigidbodies.clear();
    parts.clear();
    rigidbodies.reserve(PART_CAPACITY);
    parts.reserve(PART_CAPACITY);
    stakeholders.reserve(PART_CAPACITY * 2);
    engine::GameObject* container = jointContainer.Get();
    if (!container) return;
    for (engine::Rigidbody* body : container->GetComponentsInChildren<engine::Rigidbody>())
        rigidbodies.emplace_back(body);

    // All bodies are gathered before this loop starts, so adding components to the parts cannot
    // disturb the search.
    for (const auto& handle : rigidbodies) {
        engine::Rigidbody* body = handle.Get();
        engine::GameObject* part = body->gameObject();
        engine::Joint* joint = part->GetComponent<engine::Joint>();
        JointRelationships* relationships = part->GetComponent<JointRelationships>();

        // The clip poses the parts until RagdollRoutine reverses these two settings.
        body->SetIsKinematic(true);
        body->SetUseGravity(false);

        if (joint) {
            auto* relay = part->AddComponent<JointBreakEvent>();
            // Infinite limits keep the joints whole while the character is animated and during the
            // short wait after it is freed. RagdollRoutine later replaces them with maxBreakForce
            // and maxBreakTorque.
            joint->SetBreakForce(std::numeric_limits<float>::infinity());
            joint->SetBreakTorque(std::numeric_limits<float>::infinity());
            relay->OnJointBreakEvent().AddListener(
                [handle = engine::Handle<FragileRagdoll>(this)](engine::Joint* broken, float force) {
                    if (FragileRagdoll* self = handle.Get()) self->HandleJointBreak(broken, force);
                });
            // Hit points go only on jointed parts, since running out of them breaks the part's own
            // joint. A part without a module falls under the damage thresholds in ReceiveAttack.
            if (maxHP > 0) part->AddComponent<HPModule>()->Setup(maxHP);
        }

        // Joint and Relationships may hold null, as on a root without a joint, so users of the
        // list check them.
        parts.push_back({engine::Handle<engine::Rigidbody>(body), engine::Handle<engine::Joint>(joint),
                         engine::Handle<JointRelationships>(relationships)});
        // The part's own material instances are made now rather than at its death or burn, which
        // would copy every material mid-level.
        if (relationships) relationships->Materials();

        auto* material = part->AddComponent<ObjectMaterial>();
        material->SetMaterialType(ObjectMaterial::Type::Common);
        material->SetGroupId(SOUND_GROUP_ID);

        const bool silent = std::any_of(ignoreSoundParts.begin(), ignoreSoundParts.end(),
                                        [part](const auto& h) { return h.Get() == part; });
        // Every part has received an ObjectMaterial by now; an ignored part only goes without a
        // sound source of its own.
        if (!silent) {
            auto* sound = part->AddComponent<ObjectSoundSource>();
            sound->SetObjectMaterial(material);
            if (auto* relay = part->GetComponent<CollisionEvent>())
                relay->EnterEvent().AddListener(
                    [handle = engine::Handle<ObjectSoundSource>(sound)](const engine::Collision& collision) {
                        if (ObjectSoundSource* source = handle.Get()) source->HandleCollisionEnter(collision);
                    });
        }

        // Only important parts get the relay, so other limbs may leave the field without killing
        // the character.
        if (IsImportant(part)) part->AddComponent<RagdollBoundsRelay>()->ragdoll.Reset(this);
    }
}

void FragileRagdoll::Update() {
    UpdateParts();
}

// Finds the greatest force and torque over the remaining joints. Both maxima restart from 0 every
// frame, so the head's ratios fall again as soon as the strain eases or the strained joint is
// gone.
void FragileRagdoll::UpdateParts() {
    currentMaxForce = 0;
    currentMaxTorque = 0;
    for (const PartData& part : parts) {
        const engine::Joint* joint = part.Joint.Get();
        if (!joint) continue;
        currentMaxForce = std::max(currentMaxForce, glm::length(joint->CurrentForce()));
        currentMaxTorque = std::max(currentMaxTorque, glm::length(joint->CurrentTorque()));
    }
    if (HeadActor* head = headActor.Get()) {
        head->CurrentForceRatio = Ratio(currentMaxForce, maxBreakForce);
        head->CurrentTorqueRatio = Ratio(currentMaxTorque, maxBreakTorque);
    }
}

// Frees the character first, then decides how much breaks. With an HP module the hit only drains
// points until they run out. Without one, 120 damage breaks the joints of all stakeholders, 60
// breaks the joint of the body hit, and 40 breaks nothing.
void FragileRagdoll::ReceiveAttack(engine::Rigidbody* body, float damage,
                                   const DamageSource::Attribute& attribute, engine::Collider*,
                                   std::optional<engine::Vector3>) {
    // 1-2.
    ToRagdoll(false);
    if (engine::Animation* animation = optionalAnimation.Get()) animation->Stop();
    // 3.
    HPModule* hp = body ? body->GetComponent<HPModule>() : nullptr;
    if (hp) {
        // Half the damage, rounded down, is taken from the part: 75 removes 37 points and 1
        // removes none. The 50 and 100 thresholds do not apply to such a part.
        hp->Damage(static_cast<int>(std::floor(damage * 0.5f)));
        if (hp->IsDead()) BreakJoint(body);
    } else if (damage >= 100) {
        // 4.
        BreakStakeholders(body);
    } else if (damage >= 50) {
        BreakJoint(body);
    }
    // 5.
    if (attribute.IsBurn) ApplyBurn(body);
}

void FragileRagdoll::ToRagdoll(bool isApplyLittleForce) {
    RagdollRoutine(isApplyLittleForce);
}

// Runs its course only while the animator is active. StopAnimator ends that state, so later hits
// calling ToRagdoll return at the first check and neither reset joint limits nor invoke onRagdoll
// again.
engine::Task FragileRagdoll::RagdollRoutine(bool isApplyLittleForce) {
    try {
        // 1.
        AnimationPlayer* player = animationPlayer.Get();
        if (!player || !player->IsActiveAnimator()) co_return;
        // 2.
        player->Stop();
        player->StopAnimator();
        if (HeadActor* head = headActor.Get()) head->IsRagdollBody = true;
        // 3.
        for (const PartData& part : parts)
            if (engine::Rigidbody* body = part.Body.Get()) {
                // Bodies are freed before the wait while the joints are still unbreakable, which
                // lets the parts settle under physics before strain can tear them apart.
                body->SetIsKinematic(false);
                body->SetUseGravity(true);
            }
        // 4. Through a handle: the character may be gone when the wait ends.
        const engine::Handle<FragileRagdoll> self(this);
        // A character that is already dead skips the wait. If it is destroyed while waiting, the
        // token cancels the delay and the empty catch below ends the routine quietly.
        if (isAlive) co_await Corvane::Promise::Delay(RAGDOLL_DELAY_MS, DestroyCancellationToken());
        if (!self.Get()) co_return;
        // 5. A break asked for meanwhile (a hit during a hit stop) stays asked for.
        for (const PartData& part : parts) {
            engine::Joint* joint = part.Joint.Get();
            if (!joint || part.breakRequested) continue;
            // From here on strain alone can break a joint. A part with a pending request is passed
            // over, since these values would overwrite the zero limits set by BreakJoint.
            joint->SetBreakForce(maxBreakForce);
            joint->SetBreakTorque(maxBreakTorque);
            // Reached only for parts with an intact joint, so the root gets no push.
            if (engine::Rigidbody* body = part.Body.Get(); body && isApplyLittleForce)
                body->AddForce(engine::Random::InsideUnitSphere() * LITTLE_FORCE,
                               engine::ForceMode::VelocityChange);
        }
        // 6.
        onRagdoll.Invoke();
    } catch (const engine::OperationCanceledException&) {
    } catch (const std::exception& error) {
        engine::Log::Error(Corvane::Utils::LogText(gameObject(), std::string("ToRagdoll: ") + error.what()));
    }
}

void FragileRagdoll::BreakAllJoints() {
    for (PartData& part : parts) BreakJoint(part.Joint.Get());
}

// Requests a break rather than carrying it out: with both limits at 0 the physics gives way under
// strain, and the effects follow in HandleJointBreak. The flag is set so that a RagdollRoutine
// still waiting leaves these limits alone.
void FragileRagdoll::BreakJoint(engine::Joint* joint) {
    if (!joint) return;
    if (PartData* part = PartOf(joint)) part->breakRequested = true;
    joint->SetBreakForce(0);
    joint->SetBreakTorque(0);
}

// A body without a joint, such as the root, passes null on and nothing happens.
void FragileRagdoll::BreakJoint(engine::Rigidbody* body) {
    if (body) BreakJoint(body->GetComponent<engine::Joint>());
}

// Breaks the joint of each body the mapper relates to the one hit. The result lands in the shared
// scratch list, so its content lasts only until the next search.
void FragileRagdoll::BreakStakeholders(engine::Rigidbody* body) {
    if (!body) return;
    jointMapper.CollectStakeholders(body, stakeholders);
    // A hit on a body that is not a mapped part still breaks its own joint.
    if (stakeholders.empty()) {
        BreakJoint(body);
        return;
    }
    for (engine::Rigidbody* part : stakeholders) BreakJoint(part);
}

// Common end of every break, whether caused by strain or by BreakJoint. Only the object carrying
// the joint is checked for importance, so a break lower in the chain does not kill the character
// even if the head comes away with it.
void FragileRagdoll::HandleJointBreak(engine::Joint* joint, float) {
    if (!joint) return;
    // The mapper learns of the break before death handling starts, so listeners called from
    // HandleDead meet an updated mapping.
    jointMapper.Insulation(joint);
    if (IsImportant(joint->gameObject())) HandleDead();
    PlayBreakEffect(joint->transform()->Position());
    if (HeadActor* head = headActor.Get()) head->IsBrokenBody = true;
}

// A single effect serves all joints, so a second break moves it to the new place. It is activated
// before Play, and it plays even without a main system; only the shake and hit stop need one.
void FragileRagdoll::PlayBreakEffect(const engine::Vector3& position) {
    if (engine::ParticleSystem* effect = breakEffect.Get()) {
        effect->transform()->SetPosition(position);
        effect->gameObject()->SetActive(true);
        effect->Play();
    }
    Corvane::MainSystem* main = Corvane::MainSystem::Singleton();
    if (!main) return;
    if (Corvane::ICameraShaker* shaker = main->MainCameraShaker())
        shaker->Shake(breakShakeDuration, breakShakeAmount);
    main->EmitHitStop(breakHitStopDuration, 0.3f, 0.1f);
}

// Marks the whole stakeholder group, not just the body hit, so burning a neighbour of an important
// part can be fatal. The progress is a fixed 0.15, so a repeated burn does not add up.
void FragileRagdoll::ApplyBurn(engine::Rigidbody* body) {
    jointMapper.CollectStakeholders(body, stakeholders);
    for (engine::Rigidbody* part : stakeholders) {
        if (auto* relationships = part->GetComponent<JointRelationships>())
            for (const auto& material : relationships->Materials())
                if (material && material->HasFloat("_BurnProgress"))
                    material->SetFloat("_BurnProgress", 0.15f);
        if (IsImportant(part->gameObject())) HandleDead();
    }
}

// Reached from breaks, burns and the level bounds, often several times for one character. Clearing
// isAlive before anything else makes repeat calls return, including calls made by listeners
// further down, so onComplete fires once.
void FragileRagdoll::HandleDead() {
    // 1.
    if (!isAlive) return;
    isAlive = false;
    HeadActor* head = headActor.Get();
    if (head) head->IsAliveBody = false;
    // 2.
    for (const PartData& part : parts) {
        JointRelationships* relationships = part.Relationships.Get();
        if (!relationships) continue;
        for (const auto& material : relationships->Materials()) {
            if (!material) continue;
            float h = 0, s = 0, v = 0;
            // The fade scales saturation and value but keeps the hue. With both factors at 0.75,
            // saturation 0.8 becomes 0.6 and value 1 becomes 0.75. Alpha is forced to 1, whatever
            // it was before.
            engine::Color::RGBToHSV(material->GetColor("_BaseColor"), h, s, v);
            engine::Color faded = engine::Color::HSVToRGB(h, s * deadSaturation, v * deadValue, true);
            faded.a = 1;
            material->SetColor("_BaseColor", faded);
            material->SetColor("_Emission", engine::Color(0, 0, 0, 1));
        }
    }
    // 3-4. The playable build has no main system.
    if (head) head->ForceLookAtCamera();
    if (Corvane::MainSystem* main = Corvane::MainSystem::Singleton())
        main->EmitHitStop(deadHitStopDuration, 0.3f, 0.1f);
    // 5.
    LookAtData look;
    // The request goes through the shared emitter, so other characters' heads turn to the dying
    // one too. Strength 1 counts as strong in HeadActor, and priority 2 shuts out lower requests
    // for the one second it lasts.
    look.Target.Reset(HeadTransform());
    look.Strength = 1;
    look.Duration = 1;
    look.IsShocked = true;
    look.Priority = 2;
    Corvane::EventEmitter::Singleton().Emit(look);
    // 6.
    onComplete.Invoke();
}

// Turns a sound into a look request for the heads. The random duration varies how long each look
// holds, and IsShocked stays false, so a sound can surprise a head but not shock it.
void FragileRagdoll::HandleSoundEvent(const ObjectSoundSource::SoundEventData& payload) {
    LookAtData look;
    look.Target = payload.Target;
    look.Position = payload.Position;
    look.Strength = payload.Strength;
    look.Priority = payload.Priority;
    look.Duration = engine::Random::Range(0.5f, 0.8f);
    look.IsShocked = false;
    Corvane::EventEmitter::Singleton().Emit(look);
}

engine::Transform* FragileRagdoll::HeadTransform() const {
    HeadActor* head = headActor.Get();
    return head ? head->HeadTransform() : nullptr;
}

// Expects a real object: a null argument would match an important entry whose handle is empty.
bool FragileRagdoll::IsImportant(const engine::GameObject* part) const {
    return std::any_of(importantParts.begin(), importantParts.end(),
                       [part](const auto& h) { return h.Get() == part; });
}

// Callers must rule out null first, because a part without a joint would match it. The pointer
// refers into parts and holds until that list is rebuilt or cleared.
FragileRagdoll::PartData* FragileRagdoll::PartOf(const engine::Joint* joint) {
    for (PartData& part : parts)
        if (part.Joint.Get() == joint) return &part;
    return nullptr;
}

// A listener id of 0 means not subscribed, so a character that never started skips Off, and
// resetting the id makes a second call harmless.
void FragileRagdoll::OnDestroy() {
    rigidbodies.clear();
    parts.clear();
    jointMapper.Dispose();
    onRagdoll.RemoveAllListeners();
    onComplete.RemoveAllListeners();
    if (soundListener)
        Corvane::EventEmitter::Singleton().Off<ObjectSoundSource::SoundEventData>(soundListener);
    soundListener = 0;
}

// maxHP has no lower bound because its default of -1 means no hit points. The last key is spelled
// OnComplete although the member is onComplete.
void FragileRagdoll::Reflect(engine::TypeBuilder<FragileRagdoll>& t) {
    t.Field("animationName", &FragileRagdoll::animationName)
        .Field("optionalAnimation", &FragileRagdoll::optionalAnimation)
        .Field("animationPlayer", &FragileRagdoll::animationPlayer)
        .Field("jointContainer", &FragileRagdoll::jointContainer)
        .Field("importantParts", &FragileRagdoll::importantParts)
        .Field("ignoreSoundParts", &FragileRagdoll::ignoreSoundParts)
        .Field("breakEffect", &FragileRagdoll::breakEffect)
        .Field("headActor", &FragileRagdoll::headActor)
        .Field("maxBreakForce", &FragileRagdoll::maxBreakForce, engine::NOT_NEGATIVE)
        .Field("maxBreakTorque", &FragileRagdoll::maxBreakTorque, engine::NOT_NEGATIVE)
        .Field("deadSaturation", &FragileRagdoll::deadSaturation, engine::NOT_NEGATIVE)
        .Field("deadValue", &FragileRagdoll::deadValue, engine::NOT_NEGATIVE)
        .Field("breakShakeAmount", &FragileRagdoll::breakShakeAmount, engine::NOT_NEGATIVE)
        .Field("breakShakeDuration", &FragileRagdoll::breakShakeDuration, engine::NOT_NEGATIVE)
        .Field("breakHitStopDuration", &FragileRagdoll::breakHitStopDuration, engine::NOT_NEGATIVE)
        .Field("deadHitStopDuration", &FragileRagdoll::deadHitStopDuration, engine::NOT_NEGATIVE)
        .Field("maxHP", &FragileRagdoll::maxHP)
        .Field("isImmediateRagdoll", &FragileRagdoll::isImmediateRagdoll)
        .Field("onRagdoll", &FragileRagdoll::onRagdoll)
        .Field("OnComplete", &FragileRagdoll::onComplete);
}
