/*
 * Carries one slash from placement to return by passing control between two routines and the fixed
 * update. HandleSlash chooses the pose, places the rig, switches the modules on and starts Swing,
 * which waits and then raises a flag so that FixedUpdate steps the swing tween. When that tween
 * ends, FixedUpdate starts Exit, which waits and hands over the exit tween in the same way, and
 * Finish closes the cycle. The progress of the slash lives in the single `run` member, so a rig
 * has room for one slash at a time.
 */
#include "slash/SlashMan.h"

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/data/Reflection.h"
#include "engine/render/ParticleSystem.h"
#include "slash/ChainSystem.h"
#include "slash/SlashFeedback.h"

#include <cmath>

using engine::Vector3;

namespace {

// Directions shorter than this count as none.
constexpr float MIN_DIRECTION_LENGTH = 0.00001f;
// Sweeps ignore the stroke's own direction and rotation: the rig stays unrotated and leaves along
// -z.
const Vector3 SWEEP_DIRECTION(0, 0, -1);

// Waits are whole milliseconds, as the timings are tuned in.
float WholeMilliseconds(float seconds) {
    // Rounds down, so 0.0125 s becomes 0.012 s.
    return std::floor(seconds * 1000.0f) / 1000.0f;
}

} // namespace

void SlashMan::Reflect(engine::TypeBuilder<SlashMan>& t) {
    t.Field("positionLayer", &SlashMan::positionLayer)
        .Field("rotationLayer", &SlashMan::rotationLayer)
        .Field("slashLayer", &SlashMan::slashLayer)
        .Field("rootObject", &SlashMan::rootObject)
        .Field("minExitX", &SlashMan::minExitX)
        .Field("maxExitX", &SlashMan::maxExitX)
        .Field("slashDuration", &SlashMan::slashDuration)
        .Field("slashDelay", &SlashMan::slashDelay)
        .Field("waitDuration", &SlashMan::waitDuration)
        .Field("exitDuration", &SlashMan::exitDuration)
        .Field("slashCurve", &SlashMan::slashCurve)
        .Field("exitCurve", &SlashMan::exitCurve)
        .Field("downSlashFromRotation", &SlashMan::downSlashFromRotation)
        .Field("downSlashToRotation", &SlashMan::downSlashToRotation)
        .Field("downRootFromRotation", &SlashMan::downRootFromRotation)
        .Field("downRootToRotation", &SlashMan::downRootToRotation)
        .Field("upSlashFromRotation", &SlashMan::upSlashFromRotation)
        .Field("upSlashToRotation", &SlashMan::upSlashToRotation)
        .Field("upRootFromRotation", &SlashMan::upRootFromRotation)
        .Field("upRootToRotation", &SlashMan::upRootToRotation)
        .Field("leftSlashFromRotation", &SlashMan::leftSlashFromRotation)
        .Field("leftSlashToRotation", &SlashMan::leftSlashToRotation)
        .Field("leftRootFromRotation", &SlashMan::leftRootFromRotation)
        .Field("leftRootToRotation", &SlashMan::leftRootToRotation)
        .Field("rightSlashFromRotation", &SlashMan::rightSlashFromRotation)
        .Field("rightSlashToRotation", &SlashMan::rightSlashToRotation)
        .Field("rightRootFromRotation", &SlashMan::rightRootFromRotation)
        .Field("rightRootToRotation", &SlashMan::rightRootToRotation)
        .Method("HandleSlash", &SlashMan::HandleSlash)
        .Method("Clear", &SlashMan::Clear);
}

void SlashMan::Awake() {
    CollectModules();
}

void SlashMan::CollectModules() {
    // Collecting may run more than once, in Awake and again at a slash; without the clear a module
    // would be listed and activated twice.
    run.modules.clear();
    for (ISlashModule* module : GetComponentsInChildren<ISlashModule>()) run.modules.emplace_back(module);
    // The engine wakes a parent before its children count as active, so a rig waking inside a
    // copy sees none yet; its first slash collects them again.
    run.modulesCollected = !run.modules.empty();
}

void SlashMan::SetCrackParticle(engine::ParticleSystem* effect) {
    // Inactive ones too: a rig made from a template saved inactive has not collected its modules yet.
    for (ChainSystem* chain : GetComponentsInChildren<ChainSystem>(true)) chain->SetCrackEffect(effect);
}

void SlashMan::HandleSlash(const SlashData& data) {
    // 1.
    if (!positionLayer || !rotationLayer || !slashLayer || !rootObject) return;
    // 2. The first flag set decides.
    Vector3 origin(0, 0, 0);
    // If no flag is set these defaults stand: a zero pose at a zero origin, with no exit travel.
    Pose pose{};
    Vector3 direction(0, 0, 0);
    engine::Quaternion rigRotation = engine::Quat::Identity;
    // A stroke without a usable direction gets a zero one, which makes the exit position equal the
    // placement: the rig then waits out its exit on the spot instead of flying off.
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
        origin = data.Origin3;
        pose = {leftSlashFromRotation, leftSlashToRotation, leftRootFromRotation, leftRootToRotation};
        direction = SWEEP_DIRECTION;
    } else if (data.IsRightSweep) {
        origin = data.Origin3;
        pose = {rightSlashFromRotation, rightSlashToRotation, rightRootFromRotation, rightRootToRotation};
        direction = SWEEP_DIRECTION;
    }
    if (!run.modulesCollected) CollectModules();
    // 3.
    run.dragRatio = data.DragRatio;
    // A ratio of 0.5 gives 0.9 s for the wait and again for the exit, a full drag 1.3 s. The exit
    // distance is fixed, so a stronger drag leaves more slowly.
    waitDuration = exitDuration = HoldDurationOf(data.DragRatio);
    // 4.
    const Vector3 placement(engine::Mathf::Clamp(origin.x, minExitX, maxExitX), origin.y, origin.z);
    // Despite their names, the limits bound where the rig starts: with the defaults an origin at x
    // = 14 is placed at x = 10. The exit is measured from this clamped point and may end beyond
    // the limits.
    positionLayer->transform()->SetPosition(placement);
    // 5.
    run.exitPosition = placement + direction * EXIT_DISTANCE;
    // 6.
    rotationLayer->transform()->SetRotation(rigRotation);
    // 7.
    for (auto& module : run.modules)
        if (ISlashModule* m = module.Get()) m->Activate(run.dragRatio);
    // 8.
    StartRoutine(Swing(pose));
}

// At v = 0 the layers stand in the "from" pose and at v = 1 in the "to" pose; on an angle going
// from 0 to 90 degrees, a curve value of 1.1 gives 99.
void SlashMan::ApplyPose(const Pose& pose, float v) {
    // Each angle separately and unclamped, so a curve may overshoot the pose.
    if (engine::GameObject* slash = slashLayer.Get())
        slash->transform()->SetLocalRotation(
            engine::Quat::Euler(pose.slashFrom + (pose.slashTo - pose.slashFrom) * v));
    if (engine::GameObject* root = rootObject.Get())
        root->transform()->SetLocalRotation(
            engine::Quat::Euler(pose.rootFrom + (pose.rootTo - pose.rootFrom) * v));
}

// The pose is taken by value because the routine resumes after HandleSlash has returned, when a
// reference to its local pose would dangle.
engine::Routine SlashMan::Swing(Pose pose) {
    // 1.
    ApplyPose(pose, 0.0f);
    // 2.
    SlashFeedback::Current().PlaySE2(DRAG_SOUND, -10.0f, 0.5f, false);
    // 3.
    co_yield engine::WaitForSeconds(WholeMilliseconds(slashDelay));
    // 4. The fixed update steps the tween, applies the pose and starts the exit once it ends.
    run.swingPose = pose;
    // The tween object is reused between slashes, so it has to be rewound before the flag lets
    // FixedUpdate step it; otherwise it would still stand at the end of the previous swing.
    run.slashTween.Restart(0.0f, 1.0f, slashDuration);
    run.slashing = true;
}

// The starting point is read after the wait, so the flight begins wherever the layer stands by
// then, while the target was already fixed in HandleSlash.
engine::Routine SlashMan::Exit() {
    // 1.
    co_yield engine::WaitForSeconds(WholeMilliseconds(waitDuration));
    // 2.
    run.exitFrom = positionLayer ? positionLayer->transform()->Position() : Vector3(0, 0, 0);
    run.exitTo = run.exitPosition;
    // 3. The fixed update steps the tween, moves the rig and finishes once it ends.
    run.exitTween.Restart(0.0f, 1.0f, exitDuration);
    run.exiting = true;
}

// Listeners come last because the slash manager's listener gives the rig back to the pool, which
// switches it off; modules and transforms must be reset by then. IsExiting still reads true inside
// the listeners, since FixedUpdate lowers the flag after this returns.
void SlashMan::Finish() {
    for (auto& module : run.modules)
        if (ISlashModule* m = module.Get()) m->Deactivate();
    Clear();
    run.onFinished.Invoke(this);
}

// Resets transforms and nothing else: flags, tweens and waiting routines go on, so during a swing
// or exit the next fixed update poses the rig again. The position is set in world space but the
// rotations locally, which lines the rotation layer up with its parent again.
void SlashMan::Clear() {
    if (engine::GameObject* layer = positionLayer.Get()) layer->transform()->SetPosition(Vector3(0, 0, 0));
    if (engine::GameObject* layer = rotationLayer.Get())
        layer->transform()->SetLocalRotation(engine::Quat::Identity);
    if (engine::GameObject* layer = slashLayer.Get())
        layer->transform()->SetLocalRotation(engine::Quat::Identity);
    if (engine::GameObject* layer = rootObject.Get())
        layer->transform()->SetLocalRotation(engine::Quat::Identity);
}

void SlashMan::FixedUpdate() {
    // Game time: a hit stop slows the swing and the exit down.
    const float time = engine::Time::fixedTime();
    if (run.slashing) {
        run.slashTween.Update(time);
        // Applied before the end test, so the tween's final value still reaches the layers.
        ApplyPose(run.swingPose, slashCurve.Evaluate(run.slashTween.Value()));
        if (run.slashTween.IsDone()) {
            StartRoutine(Exit());
            // Lowering the flag keeps the next fixed update from starting a second Exit for the
            // same slash.
            run.slashing = false;
        }
    }
    if (run.exiting) {
        run.exitTween.Update(time);
        // With a linear curve, half the exit time puts the rig 15 of its 30 units along the way.
        if (engine::GameObject* layer = positionLayer.Get())
            layer->transform()->SetPosition(run.exitFrom + (run.exitTo - run.exitFrom) *
                                                               exitCurve.Evaluate(run.exitTween.Value()));
        if (run.exitTween.IsDone()) {
            Finish();
            run.exiting = false;
        }
    }
}

void SlashMan::OnDestroy() {
    run.modules.clear();
    run.slashing = false;
    run.exiting = false;
}
