// A minimal tween its owner steps with a time of its choosing (the slash rigs use the fixed-step
// time). Runs once: owners make a new one per run.
#pragma once

#include "engine/core/Curve.h"
#include "engine/core/Math.h"
#include "engine/core/Time.h"
#include "framework/Action.h"

namespace Corvane {

template <class T>
class InstantTween {
public:
    InstantTween(T from, T to, float duration, const engine::AnimationCurve* curve = nullptr)
        : from(from), to(to), duration(duration),
          curve(curve ? *curve : engine::AnimationCurve::Linear(0, 0, 1, 1)) {}
    virtual ~InstantTween() = default;

    const T& Value() const { return value; }
    bool IsDone() const { return progress >= 1; }
    float Progress() const { return progress; }
    float ElapsedTime() const { return elapsedTime; }
    Action<>& OnUpdate() { return onUpdate; }
    Action<>& OnCompleted() { return onCompleted; }

    void Update() { Update(engine::Time::time()); }
    void Update(float time) {
        if (progress >= 1) return;
        if (startTime == 0) startTime = time;
        currentTime = time;
        elapsedTime = currentTime - startTime;
        // A zero-length tween is over on its first step; the division would give NaN and never end.
        progress = duration > 0 ? engine::Mathf::Clamp01(elapsedTime / duration) : 1.0f;
        value = Lerp(from, to, curve.Evaluate(progress));
        onUpdate.Invoke();
        if (progress >= 1) onCompleted.Invoke();
    }
    float GetCurvedProgress() const { return curve.Evaluate(progress); }

protected:
    virtual T Lerp(const T& a, const T& b, float t) const = 0;

private:
    T from;
    T to;
    float duration;
    engine::AnimationCurve curve;
    // Time of the first step; 0 means not started.
    float startTime = 0;
    float currentTime = 0;
    float elapsedTime = 0;
    float progress = 0;
    T value{};
    Action<> onUpdate;
    Action<> onCompleted;
};

// Unclamped, so a curve may overshoot.
class InstantTweenFloat : public InstantTween<float> {
public:
    using InstantTween<float>::InstantTween;

protected:
    float Lerp(const float& a, const float& b, float t) const override { return a + (b - a) * t; }
};

} // namespace Corvane
