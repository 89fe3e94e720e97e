// The playable's slash rig: placed at the stroke's origin and turned along it, it releases its
// chain, swings from a "from" to a "to" pose, waits, flies away along the stroke, freezes the
// chain, resets and calls the one finish callback its manager set for this slash. Silent.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Curve.h"
#include "engine/core/Math.h"
#include "engine/core/Routine.h"
#include "framework/InstantTween.h"
#include "slash/SlashData.h"

#include <functional>
#include <memory>

namespace engine {
template <class T>
class TypeBuilder;
} // namespace engine

class PlayableChainSystem;

class PlayableSlashMan : public engine::Component {
public:
    static constexpr float EXIT_DISTANCE = 30.0f;

    void HandleSlash(const SlashData& data);
    // Back to the pooled pose: at zero, all layers unrotated.
    void Clear();
    static float HoldDurationOf(float dragRatio) { return dragRatio * 0.8f + 0.5f; }

    // Called once when this slash is over, then forgotten.
    void SetOnFinished(std::function<void(PlayableSlashMan*)> callback) {
        run.onFinished = std::move(callback);
    }
    bool HasOnFinished() const { return static_cast<bool>(run.onFinished); }
    bool IsSlashing() const { return run.slashTween != nullptr; }
    bool IsExiting() const { return run.exitTween != nullptr; }
    const engine::Vector3& ExitPosition() const { return run.exitPosition; }

    engine::Handle<engine::GameObject> positionLayer;
    engine::Handle<engine::GameObject> rotationLayer;
    engine::Handle<engine::GameObject> slashLayer;
    engine::Handle<engine::GameObject> rootObject;
    engine::Handle<PlayableChainSystem> chainSystem;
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

    static void Reflect(engine::TypeBuilder<PlayableSlashMan>& t);

    void FixedUpdate() override;
    void OnDestroy() override;

private:
    struct Pose {
        engine::Vector3 slashFrom, slashTo, rootFrom, rootTo;
    };
    engine::Routine Swing(Pose pose);
    engine::Routine Exit();
    void ApplyPose(const Pose& pose, float v);
    void Finish();

    struct Runtime {
        // Shared so that a tween survives being dropped by its own completion callback.
        std::shared_ptr<Corvane::InstantTweenFloat> slashTween;
        std::shared_ptr<Corvane::InstantTweenFloat> exitTween;
        engine::Vector3 exitPosition{0, 0, 0};
        float dragRatio = 0;
        std::function<void(PlayableSlashMan*)> onFinished;

        Runtime() = default;
        // A copy made by Instantiate starts idle: tweens and the callback are the original's.
        Runtime(const Runtime&) {}
        Runtime& operator=(const Runtime&) { return *this; }
    };
    Runtime run;
};
