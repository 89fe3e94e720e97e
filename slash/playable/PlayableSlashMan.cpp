/*
 * Plays one slash from start to finish. HandleSlash turns the stroke into a pose, a placement and
 * an exit point, then starts Swing; the end of Swing's tween starts Exit, and the end of Exit's
 * tween runs Finish, which resets the rig and calls back. The two routines do the waiting and
 * build the tweens, while FixedUpdate advances them, so a rig that gets no fixed updates stays
 * stuck mid-slash. What one slash carries between these steps lives in run.
 */
#include "slash/playable/PlayableSlashMan.h"

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/data/Reflection.h"
#include "slash/playable/PlayableChainSystem.h"

#include <cmath>

using engine::Vector3;

namespace {

// A direction no longer than this counts as none. It is not normalized, which would divide by
// nearly zero, and the rig then ends its exit where it was placed.
constexpr float MIN_DIRECTION_LENGTH = 0.00001f;
// Both sweeps leave along negative z, whatever direction the stroke data holds.
const Vector3 SWEEP_DIRECTION(0, 0, -1);

// Waits are whole milliseconds, as the timings are tuned in.
float WholeMilliseconds(float seconds) {
    // Rounds down: 1.2345 s becomes 1234.5, then 1234, and so 1.234 s.
    return std::floor(seconds * 1000.0f) / 1000.0f;
}

} // namespace

void PlayableSlashMan::Reflect(engine::TypeBuilder<PlayableSlashMan>& t) {
    t.Field("positionLayer", &PlayableSlashMan::positionLayer)
        .Field("rotationLayer", &PlayableSlashMan::rotationLayer)
        .Field("slashLayer", &PlayableSlashMan::slashLayer)
        .Field("rootObject", &PlayableSlashMan::rootObject)
        .Field("chainSystem", &PlayableSlashMan::chainSystem)
        .Field("minExitX", &PlayableSlashMan::minExitX)
        .Field("maxExitX", &PlayableSlashMan::maxExitX)
        .Field("slashDuration", &PlayableSlashMan::slashDuration)
        .Field("slashDelay", &PlayableSlashMan::slashDelay)
        .Field("waitDuration", &PlayableSlashMan::waitDuration)
        .Field("exitDuration", &PlayableSlashMan::exitDuration)
        .Field("slashCurve", &PlayableSlashMan::slashCurve)
        .Field("exitCurve", &PlayableSlashMan::exitCurve)
        .Field("downSlashFromRotation", &PlayableSlashMan::downSlashFromRotation)
        .Field("downSlashToRotation", &PlayableSlashMan::downSlashToRotation)
        .Field("downRootFromRotation", &PlayableSlashMan::downRootFromRotation)
        .Field("downRootToRotation", &PlayableSlashMan::downRootToRotation)
        .Field("upSlashFromRotation", &PlayableSlashMan::upSlashFromRotation)
        .Field("upSlashToRotation", &PlayableSlashMan::upSlashToRotation)
        .Field("upRootFromRotation", &PlayableSlashMan::upRootFromRotation)
        .Field("upRootToRotation", &PlayableSlashMan::upRootToRotation)
        .Field("leftSlashFromRotation", &PlayableSlashMan::leftSlashFromRotation)
        .Field("leftSlashToRotation", &PlayableSlashMan::leftSlashToRotation)
        .Field("leftRootFromRotation", &PlayableSlashMan::leftRootFromRotation)
        .Field("leftRootToRotation", &PlayableSlashMan::leftRootToRotation)
        .Field("rightSlashFromRotation", &PlayableSlashMan::rightSlashFromRotation)
        .Field("rightSlashToRotation", &PlayableSlashMan::rightSlashToRotation)
        .Field("rightRootFromRotation", &PlayableSlashMan::rightRootFromRotation)
        .Field("rightRootToRotation", &PlayableSlashMan::rightRootToRotation)
        .Method("HandleSlash", &PlayableSlashMan::HandleSlash)
        .Method("Clear", &PlayableSlashMan::Clear);
}

void PlayableSlashMan::HandleSlash(const SlashData& data) {
    if (!positionLayer || !rotationLayer || !slashLayer || !rootObject) return;
    // The first flag set decides.
    Vector3 origin(0, 0, 0);
    // With no flag set these defaults stand: the rig swings through zero angles at the clamped
    // zero point and has nowhere to fly.
    Pose pose{};
    Vector3 direction(0, 0, 0);
    engine::Quaternion rigRotation = engine::Quat::Identity;
    const bool hasDirection = engine::Vec3::Magnitude(data.Direction) > MIN_DIRECTION_LENGTH;
    if (data.IsDownSlash) {
        origin = data.Origin1;
        pose = {downSlashFromRotation, downSlashToRotation, downRootFromRotation, downRootToRotation};
        direction = hasDirection ? engine::Vec3::Normalized(data.Direction) : Vector3(0, 0, 0);
        rigRotation = data.Rotation;
    } else if (data.IsUpSlash) {
        origin = data.Origin2;
        pose = {upSlashFromRotation, upSlashToRotation, upRootFromRotation, upRootToRotation};
        direction = hasDirection ? engine::Vec3::Normalized(data.Direction) : Vector3(0, 0, 0);
        rigRotation = data.Rotation;
    } else if (data.IsLeftSweep) {
        // The sweeps share one origin and leave the rig rotation at identity; left and right
        // differ in their poses alone.
        origin = data.Origin3;
        pose = {leftSlashFromRotation, leftSlashToRotation, leftRootFromRotation, leftRootToRotation};
        direction = SWEEP_DIRECTION;
    } else if (data.IsRightSweep) {
        origin = data.Origin3;
        pose = {rightSlashFromRotation, rightSlashToRotation, rightRootFromRotation, rightRootToRotation};
        direction = SWEEP_DIRECTION;
    }
    run.dragRatio = data.DragRatio;
    // A drag ratio of 0.5 gives 0.5 * 0.8 + 0.5 = 0.9 s for the wait and again for the flight,
    // replacing whatever the scene data set.
    waitDuration = exitDuration = HoldDurationOf(data.DragRatio);
    // Just x is limited. With the default limits an origin at x = 14 is placed at x = 10, while y
    // and z pass through.
    const Vector3 placement(engine::Mathf::Clamp(origin.x, minExitX, maxExitX), origin.y, origin.z);
    positionLayer->transform()->SetPosition(placement);
    // Measured from the clamped placement, not the raw origin, so the flight keeps the stroke's
    // direction. A sweep placed at (10, 0, 0) exits at (10, 0, -30).
    run.exitPosition = placement + direction * EXIT_DISTANCE;
    rotationLayer->transform()->SetRotation(rigRotation);
    if (PlayableChainSystem* chain = chainSystem.Get()) chain->Activate(run.dragRatio);
    StartRoutine(Swing(pose));
}

// Blends the Euler angles one by one rather than the quaternions, so a turn from 0 to 270 degrees
// passes 135 halfway instead of taking the short way back. v is not clamped: a curve that rises
// above 1 swings past the "to" pose.
void PlayableSlashMan::ApplyPose(const Pose& pose, float v) {
    if (engine::GameObject* slash = slashLayer.Get())
        slash->transform()->SetLocalRotation(
            engine::Quat::Euler(pose.slashFrom + (pose.slashTo - pose.slashFrom) * v));
    if (engine::GameObject* root = rootObject.Get())
        root->transform()->SetLocalRotation(
            engine::Quat::Euler(pose.rootFrom + (pose.rootTo - pose.rootFrom) * v));
}

// The pose is taken by value because the routine outlives HandleSlash, whose local pose is gone
// once the wait begins.
engine::Routine PlayableSlashMan::Swing(Pose pose) {
    // Applied before the delay, so the rig already waits in its "from" pose.
    ApplyPose(pose, 0.0f);
    co_yield engine::WaitForSeconds(WholeMilliseconds(slashDelay));
    auto tween = std::make_shared<Corvane::InstantTweenFloat>(0.0f, 1.0f, slashDuration);
    Corvane::InstantTweenFloat* raw = tween.get();
    // Captures the raw pointer because a shared one would make the tween own itself through its
    // own callback and never be freed.
    tween->OnUpdate().Add([this, raw, pose] { ApplyPose(pose, slashCurve.Evaluate(raw->Value())); });
    // While Exit waits, slashTween is already gone and exitTween not yet made, so IsSlashing and
    // IsExiting are both false although the slash is not over.
    tween->OnCompleted().Add([this] {
        StartRoutine(Exit());
        run.slashTween.reset();
    });
    run.slashTween = std::move(tween);
}

engine::Routine PlayableSlashMan::Exit() {
    co_yield engine::WaitForSeconds(WholeMilliseconds(waitDuration));
    // Read after the wait, so the flight starts from where the layer is by then.
    const Vector3 from = positionLayer ? positionLayer->transform()->Position() : Vector3(0, 0, 0);
    const Vector3 to = run.exitPosition;
    auto tween = std::make_shared<Corvane::InstantTweenFloat>(0.0f, 1.0f, exitDuration);
    Corvane::InstantTweenFloat* raw = tween.get();
    tween->OnUpdate().Add([this, raw, from, to] {
        if (engine::GameObject* layer = positionLayer.Get())
            layer->transform()->SetPosition(from + (to - from) * exitCurve.Evaluate(raw->Value()));
    });
    // Finish runs before the reset, so IsExiting is still true inside the finish callback.
    tween->OnCompleted().Add([this] {
        Finish();
        run.exitTween.reset();
    });
    run.exitTween = std::move(tween);
}

void PlayableSlashMan::Finish() {
    if (PlayableChainSystem* chain = chainSystem.Get()) chain->Deactivate();
    Clear();
    // Cleared before the call: the callback may hand the rig straight to the next slash.
    std::function<void(PlayableSlashMan*)> finished = std::move(run.onFinished);
    // A moved-from std::function may still hold something, so it is emptied explicitly; otherwise
    // HasOnFinished could stay true.
    run.onFinished = nullptr;
    if (finished) finished(this);
}

// Touches transforms only: a tween that is still running would move the layers again at the next
// fixed update.
void PlayableSlashMan::Clear() {
    if (engine::GameObject* layer = positionLayer.Get()) layer->transform()->SetPosition(Vector3(0, 0, 0));
    if (engine::GameObject* layer = rotationLayer.Get())
        layer->transform()->SetLocalRotation(engine::Quat::Identity);
    if (engine::GameObject* layer = slashLayer.Get())
        layer->transform()->SetLocalRotation(engine::Quat::Identity);
    if (engine::GameObject* layer = rootObject.Get())
        layer->transform()->SetLocalRotation(engine::Quat::Identity);
}

// Passes the tweens the absolute fixed time, not a step. The local shared pointer keeps a tween
// alive while its completion callback resets the member.
void PlayableSlashMan::FixedUpdate() {
    const float time = engine::Time::fixedTime();
    if (std::shared_ptr<Corvane::InstantTweenFloat> tween = run.slashTween) tween->Update(time);
    if (std::shared_ptr<Corvane::InstantTweenFloat> tween = run.exitTween) tween->Update(time);
}

// Drops the tweens, whose callbacks hold this rig's pointer, and forgets the finish callback
// without calling it.
void PlayableSlashMan::OnDestroy() {
    run.slashTween.reset();
    run.exitTween.reset();
    run.onFinished = nullptr;
}
