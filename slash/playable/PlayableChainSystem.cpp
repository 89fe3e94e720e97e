/*
 * Runs a jointed chain that alternates between a frozen rest pose and free simulation. Awake
 * records the links' pose and gravity flags and subscribes to their collisions; Activate frees the
 * links with the recorded gravity and Deactivate puts the recorded pose back, so both rely on
 * Awake having run first. In between, KeepLength closes overstretched joints. HandleCollisionEnter
 * grades hits with ChainSystem's rules and turns the counted ones into particles and a LookAtData
 * event.
 */
#include "slash/playable/PlayableChainSystem.h"

#include "engine/core/GameObject.h"
#include "engine/core/Layers.h"
#include "engine/core/Random.h"
#include "engine/data/Reflection.h"
#include "engine/physics/Joint.h"
#include "engine/physics/PhysicsTypes.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/ParticleSystem.h"
#include "framework/EventEmitter.h"
#include "slash/ChainSystem.h"
#include "slash/LookAtData.h"
#include "slash/playable/PlayableChain.h"

using engine::Vector3;

namespace {

constexpr float GROUND_EFFECT_HEIGHT = 0.01f;
constexpr float LOOK_AT_MIN_DURATION = 0.5f;
constexpr float LOOK_AT_MAX_DURATION = 0.8f;

// One effect instance is moved from hit to hit rather than spawned: the root emits a single
// particle and its direct children play.
void EmitAt(engine::ParticleSystem* effect, const Vector3& position) {
    if (!effect) return;
    effect->transform()->SetPosition(position);
    effect->Emit(1);
    for (engine::Transform* child : effect->transform()->Children())
        if (auto* burst = child->GetComponent<engine::ParticleSystem>()) burst->Play(false);
}

} // namespace

void PlayableChainSystem::Reflect(engine::TypeBuilder<PlayableChainSystem>& t) {
    t.Field("list", &PlayableChainSystem::list)
        .Field("impactEffect", &PlayableChainSystem::impactEffect)
        .Field("groundEffect", &PlayableChainSystem::groundEffect)
        .Field("maxJointStretch", &PlayableChainSystem::maxJointStretch)
        .Method("Deactivate", &PlayableChainSystem::Deactivate);
}

engine::ParticleSystem* PlayableChainSystem::CrackEffect() const {
    return crackEffect.Get();
}

void PlayableChainSystem::SetCrackEffect(engine::ParticleSystem* effect) {
    crackEffect = effect;
}

void PlayableChainSystem::Awake() {
    initialPositions.clear();
    initialRotations.clear();
    initialUseGravity.clear();
    engine::Handle<PlayableChainSystem> self(this);
    for (const engine::Handle<PlayableChain>& link : list) {
        PlayableChain* chain = link.Get();
        engine::Rigidbody* body = chain ? chain->Body() : nullptr;
        const engine::Transform* pose = body ? body->transform() : nullptr;
        // A missing link or body still pushes a placeholder, so index i means the same link in
        // list and in the three arrays.
        initialPositions.push_back(pose ? pose->LocalPosition() : Vector3(0, 0, 0));
        initialRotations.push_back(pose ? pose->LocalRotation() : engine::Quat::Identity);
        initialUseGravity.push_back(body && body->UseGravity());
        if (chain)
            chain->OnLinkCollision().AddListener([self](const engine::Collision& collision) {
                if (PlayableChainSystem* system = self.Get()) system->HandleCollisionEnter(collision);
            });
    }
}

void PlayableChainSystem::Activate(float dragRatio) {
    active = true;
    const float scale = ChainSystem::LinkScaleOf(dragRatio);
    // The second bound leaves out links added to the list after Awake, which have no recorded
    // gravity flag.
    for (size_t i = 0; i < list.size() && i < initialUseGravity.size(); ++i) {
        PlayableChain* chain = list[i].Get();
        if (!chain) continue;
        chain->transform()->SetLocalScale(Vector3(scale));
        if (engine::Rigidbody* body = chain->Body()) {
            body->SetIsKinematic(false);
            body->SetUseGravity(initialUseGravity[i]);
        }
    }
    // A ratio of 0 keeps the crack at scale 1 and a ratio of 1 doubles it.
    if (engine::ParticleSystem* crack = crackEffect.Get())
        crack->transform()->SetLocalScale(Vector3(dragRatio + 1.0f));
}

void PlayableChainSystem::Deactivate() {
    active = false;
    for (size_t i = 0; i < list.size() && i < initialPositions.size(); ++i) {
        PlayableChain* chain = list[i].Get();
        engine::Rigidbody* body = chain ? chain->Body() : nullptr;
        if (!body) continue;
        // Activate sets no speeds, so they are cleared here; otherwise motion left from one slash
        // could carry into the next.
        body->SetVelocity(Vector3(0, 0, 0));
        body->SetAngularVelocity(Vector3(0, 0, 0));
        body->SetIsKinematic(true);
        body->SetUseGravity(false);
        body->transform()->SetLocalPosition(initialPositions[i]);
        body->transform()->SetLocalRotation(initialRotations[i]);
    }
}

void PlayableChainSystem::FixedUpdate() {
    if (active && maxJointStretch > 0.0f) KeepLength();
}

void PlayableChainSystem::LateUpdate() {
    if (active && maxJointStretch > 0.0f) KeepLength();
}

// Walks the list in order, so a link whose connected body comes earlier is measured against that
// body's corrected position. Links without a joint, and kinematic ones, stay where they are.
void PlayableChainSystem::KeepLength() {
    for (const engine::Handle<PlayableChain>& handle : list) {
        const PlayableChain* link = handle.Get();
        const engine::Joint* joint = link ? link->GetComponent<engine::Joint>() : nullptr;
        engine::Rigidbody* body = link ? link->Body() : nullptr;
        engine::Rigidbody* parent = joint ? joint->ConnectedBody() : nullptr;
        if (!body || !parent || body->IsKinematic()) continue;
        engine::Transform* t = body->transform();
        const Vector3 own = t->TransformPoint(joint->Anchor());
        const Vector3 theirs = parent->transform()->TransformPoint(joint->ConnectedAnchor());
        // The anchor's distance from the link's origin, doubled, stands for the link length: an
        // anchor 0.25 out gives a pitch of 0.5, and a stretch of 0.1 then allows a gap of 0.05.
        const float pitch = 2.0f * engine::Vec3::Magnitude(t->TransformVector(joint->Anchor()));
        const Vector3 gap = own - theirs;
        const float length = engine::Vec3::Magnitude(gap);
        const float allowed = maxJointStretch * pitch;
        if (pitch <= 0.0f || length <= allowed) continue;
        // Moves the link by the excess alone: a gap of 0.08 with 0.05 allowed shifts it 0.03
        // toward its parent.
        t->SetPosition(t->Position() - gap / length * (length - allowed));
    }
}

void PlayableChainSystem::HandleCollisionEnter(const engine::Collision& collision) {
    const engine::GameObject* struck = collision.gameObject;
    const bool onGround =
        struck && struck->Layer() == engine::Layers::NameToLayer(ChainSystem::GROUND_LAYER_NAME);
    const ChainSystem::ImpactFeedback feedback =
        ChainSystem::FeedbackFor(collision.relativeVelocity.y, onGround);
    // GetContact(0) below needs at least one contact, so a collision without one is dropped even
    // when it counts.
    if (!feedback.counted || collision.ContactCount() == 0) return;
    const Vector3 p = collision.GetContact(0).point;
    // A contact at (2, 1.3, 7) puts the dust, crack and look-at target at (2, 0.01, 7).
    const Vector3 onGroundPoint(p.x, GROUND_EFFECT_HEIGHT, p.z);
    EmitAt(impactEffect.Get(), p);
    if (feedback.groundEffects) {
        EmitAt(groundEffect.Get(), onGroundPoint);
        EmitAt(crackEffect.Get(), onGroundPoint);
    }
    LookAtData lookAt;
    lookAt.Position = onGroundPoint;
    lookAt.Strength = feedback.lookAtStrength;
    lookAt.Duration = engine::Random::Range(LOOK_AT_MIN_DURATION, LOOK_AT_MAX_DURATION);
    lookAt.IsShocked = false;
    lookAt.Priority = 0;
    Corvane::EventEmitter::Singleton().Emit(lookAt);
}
