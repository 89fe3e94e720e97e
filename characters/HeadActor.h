// A character's head: turns the neck toward what the level announces on the event bus (impacts,
// sounds, deaths) within per-axis limits, blended over the animated pose, and derives the face's
// expression from the body's state. The fragile ragdoll writes that state; the eyes draw the face.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Curve.h"
#include "engine/core/Math.h"
#include "engine/core/Task.h"
#include "framework/EventEmitter.h"
#include "framework/InstantTween.h"

#include <memory>

struct LookAtData;

namespace engine {
class GameObject;
class Transform;
template <class T>
class TypeBuilder;
} // namespace engine

class Eyes;

class HeadActor : public engine::Component {
public:
    void HandleAction(const LookAtData& request);
    // Turns the head to the camera for a moment at death. Returns at once.
    void ForceLookAtCamera();
    void StartLookAt(float duration);
    void StopLookAt(float duration);
    void PlayShocked(float duration);

    // Degrees into (-180, 180], the remainder of a full turn.
    static float NormalizeAngle(float angle);
    static float ClampAngle(float angle, float min, float max);
    static engine::Quaternion WorldToLocal(const engine::Quaternion& rotation,
                                           const engine::Transform* parent);
    static engine::Quaternion LocalToWorld(const engine::Quaternion& rotation,
                                           const engine::Transform* parent);
    static engine::Quaternion ClampRotation(const engine::Quaternion& rotation,
                                            const engine::Transform* parent, const engine::Vector3& min,
                                            const engine::Vector3& max);

    engine::Transform* NeckTransform() const { return neckTransform.Get(); }
    engine::Transform* HeadTransform() const { return headTransform.Get(); }
    float LookAtRatio() const { return lookAtRatio; }
    int CurrentPriority() const { return currentPriority; }
    float ShockedProgress() const { return shockedProgress; }
    bool IsFollowing() const { return followTween.running; }

    // The look point.
    engine::Vector3 FollowPosition{0.0f};
    // Strongest joint strain of the frame over the break limit, 0 to 1; written by the body.
    float CurrentForceRatio = 0;
    float CurrentTorqueRatio = 0;
    bool IsAliveBody = true;
    bool IsRagdollBody = false;
    bool IsBrokenBody = false;
    // A strong request is being followed.
    bool IsSurprised = false;
    bool IsShocked = false;

    // The bone turned; without it the look-at step does nothing.
    engine::Handle<engine::Transform> neckTransform;
    // A ragdoll part with a rigid body.
    engine::Handle<engine::Transform> headTransform;
    // Added to the neck position to get the eye point.
    engine::Vector3 neckOffset{0.0f};
    // Per-axis limits of the neck relative to its parent, degrees.
    engine::Vector3 minRotation{0.0f};
    engine::Vector3 maxRotation{0.0f};
    engine::Vector3 offsetRotation{0.0f};
    engine::Handle<engine::Transform> lookAtTarget;
    engine::Vector3 lookAtOffsetForEyes{0.0f};
    // Blend of the look rotation over the animated neck.
    float lookAtRatio = 0;
    // Smoothing rate of the look rotation, per second.
    float lookAtTransitionScale = 0.3f;
    // Kept on the head's pose every frame.
    engine::Handle<engine::GameObject> headWrapper;
    engine::Handle<Eyes> eyes;
    float panicForceThreshold = 0.1f;
    float panicTorqueThreshold = 0.1f;
    engine::AnimationCurve shockedCurve = engine::AnimationCurve::Linear(0, 0, 1, 1);
    bool isFirstLookAtCamera = false;

    static void Reflect(engine::TypeBuilder<HeadActor>& t);

    void Start() override;
    void Update() override;
    void LateUpdate() override;
    void OnDestroy() override;

private:
    engine::Task LookAtCameraRoutine();
    void StepLookAt();
    void StepWrapper();
    void StepExpression();
    // A tween made once, with its listeners, and restarted for each request, so a head that is
    // told to look around many times a second allocates nothing; a copied head makes its own,
    // whose listeners point at it.
    struct TweenSlot {
        std::unique_ptr<Corvane::InstantTweenFloat> tween;
        bool running = false;
        TweenSlot() = default;
        TweenSlot(const TweenSlot&) {}
        TweenSlot& operator=(const TweenSlot&) {
            tween.reset();
            running = false;
            return *this;
        }
    };
    Corvane::InstantTweenFloat& FollowTween();
    Corvane::InstantTweenFloat& LookAtTween();
    Corvane::InstantTweenFloat& ShockedTween();
    // Steps a running tween and stops it once it is done, after its completion handler ran.
    static void Step(TweenSlot& slot);

    // Smoothed world look rotation.
    engine::Quaternion currentRotation{1, 0, 0, 0};
    // Timer of the request being followed.
    TweenSlot followTween;
    TweenSlot lookAtTween;
    // The ratio the look-at tween ends on: 1 while turning toward the point, 0 while turning away.
    float lookAtEnd = 0;
    TweenSlot shockedTween;
    int currentPriority = 0;
    float shockedProgress = 0;
    Corvane::EventEmitter::ListenerId listener = 0;
};
