// Shakes a transform (the main camera's rig) with smooth noise for a moment; hits, explosions and
// breaking characters call it through the main system. A weaker request never cuts a stronger one,
// and no request or run of requests shakes harder or longer than the caps, so the view stays readable.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Curve.h"
#include "engine/core/Math.h"
#include "framework/PlayerInterfaces.h"

#include <cmath>

namespace engine {
template <class T>
class TypeBuilder;
class Transform;
} // namespace engine

class Shaker : public engine::Component, public Corvane::ICameraShaker {
public:
    static void Reflect(engine::TypeBuilder<Shaker>& t);

    void Shake();
    void Shake(float duration);
    void Shake(float duration, float amount) override;
    void Shake(float duration, float amount, float vibrato);
    void Shake(float duration, float amount, float vibrato, const engine::AnimationCurve& curve);

    bool IsShaking() const { return timer > 0.0f; }

    void Start() override;
    void Update() override;

    // Own transform unless set.
    engine::Handle<engine::Transform> targetTransform;
    float defaultShakeDuration = 0.1f;
    float defaultShakeAmount = 0.1f;
    float defaultShakeVibrato = 10.0f;
    engine::AnimationCurve defaultShakeCurve = engine::AnimationCurve::Linear(0.0f, 1.0f, 1.0f, 0.0f);
    // The strongest offset a shake may reach, and the longest a shake may last from its start,
    // however many requests extend it; 0 leaves that side uncapped.
    float maxShakeAmount = 0.25f;
    float maxShakeDuration = 0.15f;

private:
    // Rest position, restored exactly when a shake ends.
    engine::Vector3 originalPosition{0.0f};
    // Seconds of the running shake left; idle at 0 or below.
    float timer = 0.0f;
    // Seconds of shaking counted against the duration cap, and of rest since the last shake ended.
    float elapsed = 0.0f;
    float rested = HUGE_VALF;
    float amount = 0.0f;
    float vibrato = 0.0f;
    engine::AnimationCurve curve;
};
