// The rig that performs one slash: placed at the stroke's origin and turned along it, it switches
// its modules (the chain) on, swings from a "from" to a "to" pose, waits, flies away along the
// stroke, switches its modules off, resets and reports OnFinished. The slash manager pools it.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Curve.h"
#include "engine/core/Math.h"
#include "engine/core/Routine.h"
#include "framework/Action.h"
#include "framework/InstantTween.h"
#include "framework/InterfaceRef.h"
#include "slash/ISlashModule.h"
#include "slash/SlashData.h"

#include <memory>
#include <vector>

namespace engine {
class ParticleSystem;
template <class T>
class TypeBuilder;
} // namespace engine

class SlashMan : public engine::Component {
public:
    static constexpr const char* DRAG_SOUND = "Lab/chain-drag2";
    // How far the rig flies along the stroke when it leaves.
    static constexpr float EXIT_DISTANCE = 30.0f;

    void HandleSlash(const SlashData& data);
    // Hands the crack effect to every chain module.
    void SetCrackParticle(engine::ParticleSystem* effect);
    // Back to the pooled pose: at zero, all layers unrotated.
    void Clear();
    // Wait and exit both last this long for a drag of this ratio.
    static float HoldDurationOf(float dragRatio) { return dragRatio * 0.8f + 0.5f; }

    Corvane::Action<SlashMan*>& OnFinished() { return run.onFinished; }
    bool IsSlashing() const { return run.slashing; }
    bool IsExiting() const { return run.exiting; }
    float DragRatio() const { return run.dragRatio; }
    const engine::Vector3& ExitPosition() const { return run.exitPosition; }
    size_t ModuleCount() const { return run.modules.size(); }

    // Placed at the stroke origin, then moved to the exit (world position).
    engine::Handle<engine::GameObject> positionLayer;
    // Turned to the stroke rotation (world rotation).
    engine::Handle<engine::GameObject> rotationLayer;
    // Swung through the slash poses (local rotation).
    engine::Handle<engine::GameObject> slashLayer;
    // Swung through the root poses (local rotation).
    engine::Handle<engine::GameObject> rootObject;
    float minExitX = -10.0f;
    float maxExitX = 10.0f;
    float slashDuration = 0.3f;
    float slashDelay = 0.0f;
    // Both overwritten per slash from the drag.
    float waitDuration = 1.0f;
    float exitDuration = 1.0f;
    engine::AnimationCurve slashCurve = engine::AnimationCurve::Linear(0, 0, 1, 1);
    engine::AnimationCurve exitCurve = engine::AnimationCurve::Linear(0, 0, 1, 1);
    // Poses, Euler angles in degrees.
    engine::Vector3 downSlashFromRotation{0, 0, 0};
    engine::Vector3 downSlashToRotation{0, 0, 0};
    engine::Vector3 downRootFromRotation{0, 0, 0};
    engine::Vector3 downRootToRotation{0, 0, 0};
    engine::Vector3 upSlashFromRotation{0, 0, 0};
    engine::Vector3 upSlashToRotation{0, 0, 0};
    engine::Vector3 upRootFromRotation{0, 0, 0};
    engine::Vector3 upRootToRotation{0, 0, 0};
    engine::Vector3 leftSlashFromRotation{0, 0, 0};
    engine::Vector3 leftSlashToRotation{0, 0, 0};
    engine::Vector3 leftRootFromRotation{0, 0, 0};
    engine::Vector3 leftRootToRotation{0, 0, 0};
    engine::Vector3 rightSlashFromRotation{0, 0, 0};
    engine::Vector3 rightSlashToRotation{0, 0, 0};
    engine::Vector3 rightRootFromRotation{0, 0, 0};
    engine::Vector3 rightRootToRotation{0, 0, 0};

    static void Reflect(engine::TypeBuilder<SlashMan>& t);

    void Awake() override;
    void FixedUpdate() override;
    void OnDestroy() override;

private:
    struct Pose {
        engine::Vector3 slashFrom, slashTo, rootFrom, rootTo;
    };
    engine::Routine Swing(Pose pose);
    engine::Routine Exit();
    void ApplyPose(const Pose& pose, float v);
    void CollectModules();
    void Finish();

    struct Runtime {
        std::vector<Corvane::InterfaceRef<ISlashModule>> modules;
        // Kept for every slash of the rig and restarted, so a slash allocates no tween.
        Corvane::InstantTweenFloat slashTween{0.0f, 1.0f, 0.0f};
        Corvane::InstantTweenFloat exitTween{0.0f, 1.0f, 0.0f};
        // True while the tween runs; each is stepped in the fixed update.
        bool slashing = false;
        bool exiting = false;
        // The poses the swing runs through, and the exit's ends (world positions).
        Pose swingPose{};
        engine::Vector3 exitFrom{0, 0, 0};
        engine::Vector3 exitTo{0, 0, 0};
        engine::Vector3 exitPosition{0, 0, 0};
        float dragRatio = 0;
        bool modulesCollected = false;
        Corvane::Action<SlashMan*> onFinished;

        Runtime() = default;
        // A copy made by Instantiate starts idle: modules, tweens and listeners are the original's.
        Runtime(const Runtime&) {}
        Runtime& operator=(const Runtime&) { return *this; }
    };
    Runtime run;
};
