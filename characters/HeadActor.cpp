/*
 * Turns a character's head and eyes towards a point of interest and chooses its facial expression.
 * Look requests arrive through the shared emitter, and HandleAction filters them by strength and
 * priority before restarting the tweens that time the look, blend it in and drive the shock.
 * Update advances those tweens and tracks the target; LateUpdate then turns the neck, copies the
 * head pose to the wrapper and writes the Eyes values. FragileRagdoll sets the body flags and
 * strain ratios that switch off neck turning and select panic or the dead stare.
 */
#include "characters/HeadActor.h"

#include "characters/Eyes.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/data/Reflection.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Camera.h"
#include "framework/MainSystem.h"
#include "framework/Promise.h"
#include "framework/Utils.h"
#include "slash/LookAtData.h"

#include <algorithm>
#include <cmath>

namespace {
// Requests at exactly this strength are dropped too; from STRONG_STRENGTH upwards a request also
// surprises the head and turns it faster.
constexpr float IGNORED_STRENGTH = 0.2f;
constexpr float STRONG_STRENGTH = 0.8f;
constexpr int CAMERA_HOLD_MS = 10;

// Prefers the main system's camera and falls back to the engine's when there is no system or it
// has no camera. The result may still be null, so callers check it.
engine::Camera* MainCamera() {
    if (Corvane::MainSystem* main = Corvane::MainSystem::Singleton())
        if (engine::Camera* camera = main->MainCamera()) return camera;
    return engine::Camera::Main();
}

// How far a strain ratio is past its panic threshold, 0 to 1; a threshold of 1 or more never
// panics (and would divide by zero).
float PanicAmount(float ratio, float threshold) {
    // With a threshold of 0.6, a ratio of 0.8 is halfway to 1 and gives 0.5.
    if (threshold >= 1) return 0;
    return Corvane::Utils::Remap(ratio, threshold, 1.0f, 0.0f, 1.0f);
}
} // namespace

// Brings an angle into -180 to 180 so that it can be compared with signed limits: 350 becomes -10
// and -190 becomes 170. Both ends are kept as they are.
float HeadActor::NormalizeAngle(float angle) {
    const float r = std::fmod(angle, 360.0f);
    if (r > 180) return r - 360;
    if (r < -180) return r + 360;
    return r;
}

// With limits of -30 and 30, 350 gives -10; without normalizing it would land on 30, the wrong
// side. min must not exceed max, as std::clamp requires.
float HeadActor::ClampAngle(float angle, float min, float max) {
    return std::clamp(NormalizeAngle(angle), min, max);
}

// Without a parent, world and local rotation are the same, so the input is returned unchanged.
// LocalToWorld undoes this step for the same parent.
engine::Quaternion HeadActor::WorldToLocal(const engine::Quaternion& rotation,
                                           const engine::Transform* parent) {
    return parent ? engine::Quat::Inverse(parent->Rotation()) * rotation : rotation;
}

engine::Quaternion HeadActor::LocalToWorld(const engine::Quaternion& rotation,
                                           const engine::Transform* parent) {
    return parent ? parent->Rotation() * rotation : rotation;
}

// Limits each axis in the parent's space, so the allowed range tilts with the body instead of
// staying fixed to the world.
engine::Quaternion HeadActor::ClampRotation(const engine::Quaternion& rotation,
                                            const engine::Transform* parent, const engine::Vector3& min,
                                            const engine::Vector3& max) {
    const engine::Vector3 euler = engine::Quat::EulerAngles(WorldToLocal(rotation, parent));
    const engine::Vector3 limited(ClampAngle(euler.x, min.x, max.x), ClampAngle(euler.y, min.y, max.y),
                                  ClampAngle(euler.z, min.z, max.z));
    return LocalToWorld(engine::Quat::Euler(limited), parent);
}

void HeadActor::Start() {
    if (isFirstLookAtCamera) {
        // Starts almost fully turned to the camera. Without a lookAtTarget, the camera position is
        // read just this once and holds until a request replaces it.
        lookAtRatio = 0.9f;
        if (engine::Camera* camera = MainCamera()) FollowPosition = camera->transform()->Position();
    }
    // Starting from the neck's real rotation keeps the first frames from swinging in from an
    // unrelated pose.
    if (engine::Transform* neck = neckTransform.Get()) currentRotation = neck->Rotation();
    // Called for their side effect: each builds its tween and handlers now, so the first request
    // does not have to.
    FollowTween();
    LookAtTween();
    ShockedTween();
    listener = Corvane::EventEmitter::Singleton().On<LookAtData>(
        [handle = engine::Handle<HeadActor>(this)](const LookAtData& request) {
            if (HeadActor* self = handle.Get()) self->HandleAction(request);
        });
}

// A request of equal priority replaces the current one, a lower one is dropped. During a death
// look of priority 2, a sound of priority 1 is ignored until the follow tween ends and resets the
// priority to 0.
void HeadActor::HandleAction(const LookAtData& request) {
    // 1.
    if (request.Strength <= IGNORED_STRENGTH || request.Priority < currentPriority) return;
    // 2.
    FollowTween().Restart(0.0f, 1.0f, request.Duration);
    followTween.running = true;
    // 3-4.
    const bool strong = request.Strength >= STRONG_STRENGTH;
    currentPriority = request.Priority;
    lookAtTarget = request.Target;
    FollowPosition = request.Position;
    // Shock is replaced by each accepted request, while surprise below only accumulates: a weak
    // request does not clear it, the end of the follow tween does.
    IsShocked = request.IsShocked;
    IsSurprised = IsSurprised || strong;
    // 5-6.
    StartLookAt(strong ? 0.1f : 0.3f);
    if (IsShocked) PlayShocked(request.Duration);
}

// Blends from the current ratio, so a request arriving halfway through a fade-out continues from
// 0.4, say, without a jump. StopLookAt uses the same tween, so the later call replaces the earlier
// one.
void HeadActor::StartLookAt(float duration) {
    if (lookAtRatio >= 1) return;
    lookAtEnd = 1;
    LookAtTween().Restart(lookAtRatio, 1.0f, duration);
    lookAtTween.running = true;
}

void HeadActor::StopLookAt(float duration) {
    if (lookAtRatio <= 0) return;
    lookAtEnd = 0;
    LookAtTween().Restart(lookAtRatio, 0.0f, duration);
    lookAtTween.running = true;
}

void HeadActor::PlayShocked(float duration) {
    ShockedTween().Restart(0.0f, 1.0f, duration);
    shockedTween.running = true;
}

// Used purely as a timer: its value is never read. On completion it opens the head to requests of
// any priority from 0 up, ends the surprise and lets the head return over 0.3 seconds.
Corvane::InstantTweenFloat& HeadActor::FollowTween() {
    if (followTween.tween) return *followTween.tween;
    followTween.tween = std::make_unique<Corvane::InstantTweenFloat>(0.0f, 1.0f, 0.0f);
    followTween.tween->OnCompleted().Add([this] {
        currentPriority = 0;
        IsSurprised = false;
        StopLookAt(0.3f);
    });
    return *followTween.tween;
}

// lookAtEnd holds the goal of the latest start or stop, and completion writes it to the ratio so
// the blend ends exactly on 0 or 1.
Corvane::InstantTweenFloat& HeadActor::LookAtTween() {
    if (lookAtTween.tween) return *lookAtTween.tween;
    lookAtTween.tween = std::make_unique<Corvane::InstantTweenFloat>(0.0f, 1.0f, 0.0f);
    lookAtTween.tween->OnUpdate().Add([this] { lookAtRatio = lookAtTween.tween->Value(); });
    lookAtTween.tween->OnCompleted().Add([this] { lookAtRatio = lookAtEnd; });
    return *lookAtTween.tween;
}

// The curve reshapes linear time into shockedProgress, which StepExpression reads only while
// IsShocked is set. Completion clears both.
Corvane::InstantTweenFloat& HeadActor::ShockedTween() {
    if (shockedTween.tween) return *shockedTween.tween;
    shockedTween.tween = std::make_unique<Corvane::InstantTweenFloat>(0.0f, 1.0f, 0.0f);
    shockedTween.tween->OnUpdate().Add(
        [this] { shockedProgress = shockedCurve.Evaluate(shockedTween.tween->Value()); });
    shockedTween.tween->OnCompleted().Add([this] {
        shockedProgress = 0;
        IsShocked = false;
    });
    return *shockedTween.tween;
}

// A running slot must own a tween; the code that sets running obtains the tween first, which
// creates it if needed.
void HeadActor::Step(TweenSlot& slot) {
    if (!slot.running) return;
    Corvane::InstantTweenFloat& running = *slot.tween;
    running.Update(engine::Time::time());
    // A completion handler may have restarted it.
    if (running.IsDone()) slot.running = false;
}

void HeadActor::Update() {
    // The follow tween goes first because its completion may start the look-at fade, which then
    // takes its first step in the same frame.
    Step(followTween);
    Step(lookAtTween);
    Step(shockedTween);
    // A live target overrides the stored position every frame. Once it is gone, the head keeps
    // looking at the last place it was seen.
    if (engine::Transform* target = lookAtTarget.Get()) FollowPosition = target->Position();
}

void HeadActor::LateUpdate() {
    // The neck is turned before StepWrapper reads the head pose, so the wrapper does not trail by
    // a frame.
    StepLookAt();
    StepWrapper();
    StepExpression();
}

// Smooths the rotation in world space, limits it relative to the neck's parent, then blends it
// over the current local pose by lookAtRatio. The eyes are steered afterwards from the turned
// neck.
void HeadActor::StepLookAt() {
    engine::Transform* neck = neckTransform.Get();
    if (!neck) return;
    engine::Transform* parent = neck->Parent();
    // 1-2.
    const engine::Vector3 eye = neck->Position() + neckOffset;
    const engine::Vector3 toTarget = FollowPosition - eye;
    // A target right at the eye point gives no direction, so the last rotation is kept.
    const engine::Quaternion look = glm::length(toTarget) > 1e-5f
                                        ? engine::Quat::LookRotation(toTarget, engine::Vec3::Up)
                                        : currentRotation;
    // 3-4.
    const engine::Quaternion target = ClampRotation(look, parent, minRotation, maxRotation);
    // The step grows with frame time: a scale of 5 and a 0.02 second frame cover 0.1 of the
    // remaining turn. The upper clamp stops a long frame from overshooting the target.
    currentRotation = engine::Quat::Slerp(
        currentRotation, target, std::clamp(lookAtTransitionScale * engine::Time::deltaTime(), 0.0f, 1.0f));
    // 5-6.
    const engine::Quaternion turned = ClampRotation(currentRotation * engine::Quat::Euler(offsetRotation),
                                                    parent, minRotation, maxRotation);
    // The offset went into a separate value, so it does not pile up in currentRotation from frame
    // to frame. It was clamped again because adding it can exceed the limits.
    const engine::Quaternion local = WorldToLocal(turned, parent);
    // A ragdoll's neck belongs to physics and gets weight 0, yet the eyes below still follow with
    // the full lookAtRatio.
    const float weight = IsRagdollBody ? 0.0f : lookAtRatio;
    // Writing the pose back even unchanged would drag a simulated head to its interpolated pose.
    if (weight > 0) neck->SetLocalRotation(engine::Quat::Slerp(neck->LocalRotation(), local, weight));
    // 7.
    Eyes* face = eyes.Get();
    if (!face) return;
    engine::Vector3 d = FollowPosition + lookAtOffsetForEyes - eye;
    const float length = glm::length(d);
    d = length > 1e-5f ? d / length : engine::Vector3(0.0f);
    const float w = std::clamp(lookAtRatio, 0.0f, 1.0f);
    // Measured against the neck's own axes after it has turned, so the eyes cover what the neck
    // has not reached. A direction 30 degrees to the right gives 0.5, and the value shrinks to 0
    // as the look fades out.
    face->eyeballsXProgress = std::clamp(glm::dot(d, neck->Right()), -1.0f, 1.0f) * w;
    face->eyeballsYProgress = std::clamp(glm::dot(d, neck->Up()), -1.0f, 1.0f) * w;
}

void HeadActor::StepWrapper() {
    engine::GameObject* wrapper = headWrapper.Get();
    engine::Transform* head = headTransform.Get();
    if (!wrapper || !head) return;
    wrapper->transform()->SetPosition(head->Position());
    wrapper->transform()->SetRotation(head->Rotation());
}

// Picks one expression by rank: death overrides everything, panic from joint strain overrides
// surprise and shock, and those apply only when neither holds.
void HeadActor::StepExpression() {
    Eyes* face = eyes.Get();
    if (!face) return;
    // 1.
    const bool panic = CurrentForceRatio > panicForceThreshold || CurrentTorqueRatio > panicTorqueThreshold;
    bool override = false;
    float open = 0, pupils = 1, jump = 0;
    if (panic) {
        // 2.
        override = true;
        open = 1;
        // The worse of the two strains sets the panic. At p = 0.5 the pupils are at half and the
        // jumping at half; at full strain the pupils reach 0.
        const float p = std::clamp(std::max(PanicAmount(CurrentForceRatio, panicForceThreshold),
                                            PanicAmount(CurrentTorqueRatio, panicTorqueThreshold)),
                                   0.0f, 1.0f);
        pupils = 1 - p;
        jump = p;
    } else {
        // 3.
        override = IsSurprised;
        open = IsSurprised ? 1.0f : 0.0f;
        jump = IsShocked ? shockedProgress : 0.0f;
    }
    // 4. The dead stare wide open, blank and in tears.
    if (IsAliveBody) {
        face->IsNeedsOverrideOpenProgress = override;
        face->OpenOverridenProgress = open;
        face->pupilsProgress = pupils;
        // FragileRagdoll sets IsBrokenBody at the first joint break and nothing here clears it, so
        // the tears stay.
        face->tearyProgress = IsBrokenBody ? 1.0f : 0.0f;
        face->jumpingProgress = jump;
    } else {
        face->IsNeedsOverrideOpenProgress = true;
        face->OpenOverridenProgress = 1;
        face->pupilsProgress = 0;
        face->tearyProgress = 1;
        face->jumpingProgress = 1;
    }
}

void HeadActor::ForceLookAtCamera() {
    LookAtCameraRoutine();
}

// Snaps a dying head round to the camera, holds it there for CAMERA_HOLD_MS and gives it back to
// physics. It needs a Rigidbody on headTransform itself and otherwise does nothing.
engine::Task HeadActor::LookAtCameraRoutine() {
    try {
        // 1.
        engine::Transform* head = headTransform.Get();
        engine::Rigidbody* body = head ? head->GetComponent<engine::Rigidbody>() : nullptr;
        if (!body) co_return;
        // 2.
        body->SetIsKinematic(true);
        if (engine::Camera* camera = MainCamera()) {
            const engine::Vector3 toCamera = camera->transform()->Position() - head->Position();
            if (glm::length(toCamera) > 1e-5f)
                head->SetRotation(engine::Quat::LookRotation(toCamera, engine::Vec3::Up));
        }
        // 3-4. Not cancelled with the head: the body must not stay pinned in the air.
        const engine::Handle<engine::Rigidbody> held(body);
        co_await Corvane::Promise::Delay(CAMERA_HOLD_MS);
        // The body is reached through its own handle, since it may have been destroyed during the
        // wait.
        if (engine::Rigidbody* still = held.Get()) still->SetIsKinematic(false);
    } catch (const std::exception& error) {
        engine::Log::Error(
            Corvane::Utils::LogText(gameObject(), std::string("ForceLookAtCamera: ") + error.what()));
    }
}

// The tween handlers capture this object, so the tweens are released along with it. Clearing
// running first keeps Step from touching an empty slot.
void HeadActor::OnDestroy() {
    for (TweenSlot* slot : {&followTween, &lookAtTween, &shockedTween}) {
        slot->running = false;
        slot->tween.reset();
    }
    if (listener) Corvane::EventEmitter::Singleton().Off<LookAtData>(listener);
    listener = 0;
}

// The body flags and strain ratios are left out, as FragileRagdoll supplies them while the level
// runs.
void HeadActor::Reflect(engine::TypeBuilder<HeadActor>& t) {
    t.Field("neckTransform", &HeadActor::neckTransform)
        .Field("headTransform", &HeadActor::headTransform)
        .Field("neckOffset", &HeadActor::neckOffset)
        .Field("minRotation", &HeadActor::minRotation)
        .Field("maxRotation", &HeadActor::maxRotation)
        .Field("offsetRotation", &HeadActor::offsetRotation)
        .Field("lookAtTarget", &HeadActor::lookAtTarget)
        .Field("lookAtOffsetForEyes", &HeadActor::lookAtOffsetForEyes)
        .Field("lookAtRatio", &HeadActor::lookAtRatio, engine::UNIT_INTERVAL)
        .Field("lookAtTransitionScale", &HeadActor::lookAtTransitionScale, engine::NOT_NEGATIVE)
        .Field("headWrapper", &HeadActor::headWrapper)
        .Field("eyes", &HeadActor::eyes)
        .Field("panicForceThreshold", &HeadActor::panicForceThreshold)
        .Field("panicTorqueThreshold", &HeadActor::panicTorqueThreshold)
        .Field("shockedCurve", &HeadActor::shockedCurve)
        .Field("isFirstLookAtCamera", &HeadActor::isFirstLookAtCamera);
}
