#include "presentation/Shaker.h"

#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/data/Reflection.h"

#include <algorithm>

using namespace engine;

void Shaker::Shake() {
    Shake(defaultShakeDuration, defaultShakeAmount, defaultShakeVibrato, defaultShakeCurve);
}
void Shaker::Shake(float duration) {
    Shake(duration, defaultShakeAmount, defaultShakeVibrato, defaultShakeCurve);
}
void Shaker::Shake(float duration, float amountValue) {
    Shake(duration, amountValue, defaultShakeVibrato, defaultShakeCurve);
}
void Shaker::Shake(float duration, float amountValue, float vibratoValue) {
    Shake(duration, amountValue, vibratoValue, defaultShakeCurve);
}

void Shaker::Shake(float duration, float amountValue, float vibratoValue, const AnimationCurve& curveValue) {
    if (duration <= 0.0f || amountValue <= 0.0f || vibratoValue <= 0.0f) return;
    if (maxShakeAmount > 0.0f) amountValue = std::min(amountValue, maxShakeAmount);
    if (timer > 0.0f && amountValue < amount) return;
    // A shake that ran out leaves the timer below 0: that is idle too, and the target may have moved since.
    if (timer <= 0.0f) {
        if (Transform* target = targetTransform.Get()) originalPosition = target->LocalPosition();
        // Only a rest as long as the cap gives a new shake the whole of it, so requests that keep
        // coming cannot chain shakes into one long one.
        if (rested >= maxShakeDuration) elapsed = 0.0f;
    }
    // A request during a running shake only gets what is left of the cap.
    if (maxShakeDuration > 0.0f) duration = std::min(duration, maxShakeDuration - elapsed);
    if (duration <= 0.0f) return;
    timer = duration;
    amount = amountValue;
    vibrato = vibratoValue;
    curve = curveValue;
}

void Shaker::Start() {
    if (!targetTransform) targetTransform.Reset(transform());
}

void Shaker::Update() {
    if (timer <= 0.0f) {
        rested += Time::deltaTime();
        return;
    }
    Transform* target = targetTransform.Get();
    timer -= Time::deltaTime();
    elapsed += Time::deltaTime();
    if (timer <= 0.0f) {
        if (target) target->SetLocalPosition(originalPosition);
        rested = 0.0f;
        return;
    }
    // Progress over the default duration, whatever the request's: longer shakes start before 0.
    const float p = 1.0f - timer / defaultShakeDuration;
    Vector3 offset{0.0f};
    for (int k = 0; k < 3; ++k)
        offset[k] = curve.Evaluate(p) * amount *
                    (2.0f * Mathf::PerlinNoise(p * vibrato, static_cast<float>(k)) - 1.0f);
    if (target) target->SetLocalPosition(originalPosition + offset);
}

void Shaker::Reflect(engine::TypeBuilder<Shaker>& t) {
    t.Field("targetTransform", &Shaker::targetTransform)
        .Field("defaultShakeDuration", &Shaker::defaultShakeDuration)
        .Field("defaultShakeAmount", &Shaker::defaultShakeAmount)
        .Field("defaultShakeVibrato", &Shaker::defaultShakeVibrato)
        .Field("defaultShakeCurve", &Shaker::defaultShakeCurve)
        .Field("maxShakeAmount", &Shaker::maxShakeAmount)
        .Field("maxShakeDuration", &Shaker::maxShakeDuration)
        .Method("Shake", static_cast<void (Shaker::*)()>(&Shaker::Shake));
}
