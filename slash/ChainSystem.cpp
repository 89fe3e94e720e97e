/*
 * Runs the chain through a slash and turns its link collisions into effects. Awake records each
 * link's rest state and subscribes to its collisions; Activate frees the links and Deactivate puts
 * them back using those records. In between, FixedUpdate and LateUpdate call KeepLength to close
 * joints that opened too far. Each collision goes through FeedbackFor, which decides what to
 * produce, and HandleCollisionEnter then plays it.
 */
#include "slash/ChainSystem.h"

#include "engine/core/GameObject.h"
#include "engine/core/Layers.h"
#include "engine/core/Random.h"
#include "engine/data/Reflection.h"
#include "engine/physics/Joint.h"
#include "engine/physics/PhysicsTypes.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/ParticleSystem.h"
#include "framework/EventEmitter.h"
#include "slash/Chain.h"
#include "slash/LookAtData.h"
#include "slash/SlashFeedback.h"

using engine::Vector3;

namespace {

constexpr float SHAKE_DURATION = 0.1f;
constexpr float SHAKE_SOFT = 0.1f;
constexpr float SHAKE_HARD = 0.25f;
// Ground effects and look-at points sit just above the ground so they are not hidden in it.
constexpr float GROUND_EFFECT_HEIGHT = 0.01f;
constexpr float LOOK_AT_MIN_DURATION = 0.5f;
constexpr float LOOK_AT_MAX_DURATION = 0.8f;

// The effect's own particle, and a fresh start of the effects beneath it, whose bursts (sparks,
// chips) make every hit a small explosion.
void EmitAt(engine::ParticleSystem* effect, const Vector3& position) {
    // An effect that was not assigned is skipped, so callers can pass an empty handle's pointer.
    if (!effect) return;
    effect->transform()->SetPosition(position);
    effect->Emit(1);
    for (engine::Transform* child : effect->transform()->Children())
        if (auto* burst = child->GetComponent<engine::ParticleSystem>()) burst->Play(false);
}

// Where one link's joint meets its parent: both anchor points in world space, and the pitch
// (twice the anchor's offset from the link's centre, scaled as the link is).
struct JointSpan {
    engine::Rigidbody* body = nullptr;
    engine::Rigidbody* parent = nullptr;
    Vector3 own{0.0f};
    Vector3 theirs{0.0f};
    float pitch = 0.0f;
};

// Succeeds only for a link with a joint, a connected parent and a body that is not kinematic, so
// frozen links are left out. A zero pitch is refused as well, because WorstJointStretch divides by
// it.
bool SpanOf(const Chain* link, JointSpan& span) {
    const engine::Joint* joint = link ? link->GetComponent<engine::Joint>() : nullptr;
    span.body = link ? link->Body() : nullptr;
    span.parent = joint ? joint->ConnectedBody() : nullptr;
    if (!span.body || !span.parent || span.body->IsKinematic()) return false;
    const engine::Transform* t = span.body->transform();
    span.own = t->TransformPoint(joint->Anchor());
    span.theirs = span.parent->transform()->TransformPoint(joint->ConnectedAnchor());
    // TransformVector applies the link's scale: an anchor 0.25 from the centre of a link scaled by
    // 2 gives a pitch of 2 * 0.5 = 1.
    span.pitch = 2.0f * engine::Vec3::Magnitude(t->TransformVector(joint->Anchor()));
    return span.pitch > 0.0f;
}

} // namespace

void ChainSystem::Reflect(engine::TypeBuilder<ChainSystem>& t) {
    t.Field("list", &ChainSystem::list)
        .Field("impactEffect", &ChainSystem::impactEffect)
        .Field("groundEffect", &ChainSystem::groundEffect)
        .Field("maxJointStretch", &ChainSystem::maxJointStretch)
        .Method("Deactivate", &ChainSystem::Deactivate);
}

// Takes the upward-positive impact speed, so links moving apart or hitting slowly return the empty
// feedback. An object hit at 24 gives the soft shake, sounds, look-at strength 0 and a hit stop of
// 0.08 s. A ground hit at 42 gives the hard shake, ground effects and look-at strength 0.6, with
// no sounds or hit stop.
ChainSystem::ImpactFeedback ChainSystem::FeedbackFor(float velocityY, bool onGround) {
    ImpactFeedback feedback;
    // 1.
    if (velocityY < MIN_IMPACT_VELOCITY) return feedback;
    feedback.counted = true;
    // 4.
    feedback.lookAtStrength = engine::Mathf::Clamp01((velocityY - 30.0f) / 20.0f);
    // 5.
    feedback.groundEffects = velocityY >= HARD_GROUND_VELOCITY && onGround;
    // The hard shake follows groundEffects, so even a very fast object hit shakes softly.
    feedback.shakeAmount = feedback.groundEffects ? SHAKE_HARD : SHAKE_SOFT;
    // 7.
    feedback.sounds = !onGround;
    if (!onGround) {
        // Runs from 0 at speed 16 to 1 at 32 and stays there; at 24 it is 8 / 16 = 0.5.
        const float hardness = engine::Mathf::Clamp01((velocityY - MIN_IMPACT_VELOCITY) /
                                                      (HARD_GROUND_VELOCITY - MIN_IMPACT_VELOCITY));
        feedback.hitStop = MIN_HIT_STOP + (MAX_HIT_STOP - MIN_HIT_STOP) * hardness;
    }
    return feedback;
}

void ChainSystem::Awake() {
    initialPositions.clear();
    initialRotations.clear();
    initialUseGravity.clear();
    if (list.empty()) return;
    // The listeners hold a handle and resolve it at each collision, so one that arrives after the
    // system is gone is ignored.
    engine::Handle<ChainSystem> self(this);
    for (const engine::Handle<Chain>& link : list) {
        Chain* chain = link.Get();
        engine::Rigidbody* body = chain ? chain->Body() : nullptr;
        const engine::Transform* pose = body ? body->transform() : nullptr;
        // A missing link still gets a placeholder entry, which keeps index i of the three records
        // in step with list[i].
        initialPositions.push_back(pose ? pose->LocalPosition() : Vector3(0, 0, 0));
        initialRotations.push_back(pose ? pose->LocalRotation() : engine::Quat::Identity);
        initialUseGravity.push_back(body && body->UseGravity());
        if (chain)
            chain->OnLinkCollision().AddListener([self](const engine::Collision& collision) {
                if (ChainSystem* system = self.Get()) system->HandleCollisionEnter(collision);
            });
    }
}

void ChainSystem::Activate(float dragRatio) {
    active = true;
    // A drag of 0.5 scales the links by 2.5, and the crack effect below by 1.5.
    const float scale = LinkScaleOf(dragRatio);
    // The rest pose is recorded per link when the chain system wakes; links added later are skipped.
    for (size_t i = 0; i < list.size() && i < initialUseGravity.size(); ++i) {
        Chain* chain = list[i].Get();
        if (!chain) continue;
        chain->transform()->SetLocalScale(Vector3(scale));
        if (engine::Rigidbody* body = chain->Body()) {
            body->SetIsKinematic(false);
            body->SetUseGravity(initialUseGravity[i]);
        }
    }
    if (engine::ParticleSystem* crack = crackEffect.Get())
        crack->transform()->SetLocalScale(Vector3(dragRatio + 1.0f));
}

void ChainSystem::Deactivate() {
    active = false;
    for (size_t i = 0; i < list.size() && i < initialPositions.size(); ++i) {
        Chain* chain = list[i].Get();
        engine::Rigidbody* body = chain ? chain->Body() : nullptr;
        if (!body) continue;
        // Speeds are cleared so that none carries over into the next Activate.
        body->SetVelocity(Vector3(0, 0, 0));
        body->SetAngularVelocity(Vector3(0, 0, 0));
        body->SetIsKinematic(true);
        body->SetUseGravity(false);
        // The recorded poses are local, so the links return to their place under their parent
        // wherever the rig has moved.
        body->transform()->SetLocalPosition(initialPositions[i]);
        body->transform()->SetLocalRotation(initialRotations[i]);
    }
}

// Before each step, so the solver starts from a chain of the right length, and before drawing,
// so no frame shows one stretched.
void ChainSystem::FixedUpdate() {
    if (active && maxJointStretch > 0.0f) KeepLength();
}

void ChainSystem::LateUpdate() {
    if (active && maxJointStretch > 0.0f) KeepLength();
}

// Each link is measured against where its parent stands now, so parents must come earlier in the
// list; a correction then counts in the gap of the next link.
void ChainSystem::KeepLength() {
    for (const engine::Handle<Chain>& link : list) {
        JointSpan span;
        if (!SpanOf(link.Get(), span)) continue;
        const Vector3 gap = span.own - span.theirs;
        const float length = engine::Vec3::Magnitude(gap);
        const float allowed = maxJointStretch * span.pitch;
        if (length <= allowed) continue;
        const Vector3 out = gap / length;
        engine::Transform* t = span.body->transform();
        // Moves the link toward its parent by the excess only. With a pitch of 1, maxJointStretch
        // 0.1 and a gap of 0.4, it shifts by 0.3 and leaves 0.1 open.
        t->SetPosition(t->Position() - out * (length - allowed));
    }
}

// Returns 0 when no link yields a span, as after Deactivate, when the bodies are kinematic.
float ChainSystem::WorstJointStretch() const {
    float worst = 0.0f;
    for (const engine::Handle<Chain>& link : list) {
        JointSpan span;
        if (SpanOf(link.Get(), span))
            worst = std::max(worst, engine::Vec3::Magnitude(span.own - span.theirs) / span.pitch);
    }
    return worst;
}

void ChainSystem::HandleCollisionEnter(const engine::Collision& collision) {
    // 1. Positive when the link comes down onto what it hits.
    const float v = collision.relativeVelocity.y;
    const engine::GameObject* struck = collision.gameObject;
    // A collision without a game object counts as an object hit, so it gets sounds and a hit stop.
    const bool onGround = struck && struck->Layer() == engine::Layers::NameToLayer(GROUND_LAYER_NAME);
    const ImpactFeedback feedback = FeedbackFor(v, onGround);
    // The contact count is checked here because the first contact is read next.
    if (!feedback.counted || collision.ContactCount() == 0) return;
    // 2.
    const Vector3 p = collision.GetContact(0).point;
    // Keeps the horizontal position but replaces the height, so an object struck high up still
    // puts the look-at point near the ground.
    const Vector3 onGroundPoint(p.x, GROUND_EFFECT_HEIGHT, p.z);
    // 3.
    EmitAt(impactEffect.Get(), p);
    // 5.
    if (feedback.groundEffects) {
        EmitAt(groundEffect.Get(), onGroundPoint);
        EmitAt(crackEffect.Get(), onGroundPoint);
    }
    // 6.
    SlashFeedback& out = SlashFeedback::Current();
    out.ShakeCamera(SHAKE_DURATION, feedback.shakeAmount);
    // 7. The main system plays each name at most once a frame, so a volley of links sounds once.
    if (feedback.sounds) {
        out.PlaySE2(HIT_SOUND, -18.0f, 1.0f, true);
        out.PlaySE2(IMPACT_SOUND, -10.0f, 1.0f, true);
        out.PlayVibration();
    }
    if (feedback.hitStop > 0.0f) out.HitStop(feedback.hitStop);
    // 8.
    LookAtData lookAt;
    lookAt.Position = onGroundPoint;
    // Speeds from 16 to 30 give strength 0, yet the announcement is still sent.
    lookAt.Strength = feedback.lookAtStrength;
    lookAt.Duration = engine::Random::Range(LOOK_AT_MIN_DURATION, LOOK_AT_MAX_DURATION);
    lookAt.IsShocked = false;
    lookAt.Priority = 0;
    Corvane::EventEmitter::Singleton().Emit(lookAt);
}
