// Shakes a transform (the main camera's rig) with smooth noise for a moment; hits, explosions and
// breaking characters call it through the main system. A weaker request never cuts a stronger one.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Curve.h"
#include "engine/core/Math.h"
#include "framework/PlayerInterfaces.h"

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

private:
    // Rest position, restored exactly when a shake ends.
    engine::Vector3 originalPosition{0.0f};
    // Seconds of the running shake left; idle at 0 or below.
    float timer = 0.0f;
    float amount = 0.0f;
    float vibrato = 0.0f;
    engine::AnimationCurve curve;
};
