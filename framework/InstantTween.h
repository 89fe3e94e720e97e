// A minimal tween its owner steps with a time of its choosing (the slash rigs use the fixed-step
// time). Runs once; Restart runs it again, so an owner that tweens often keeps one.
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
        : from(from), to(to), duration(duration), ownCurve(curve ? *curve : engine::AnimationCurve()),
          hasOwnCurve(curve != nullptr) {}
    virtual ~InstantTween() = default;

    // From the start again, between new ends; the curve and the listeners stay.
    void Restart(T newFrom, T newTo, float newDuration) {
        from = newFrom;
        to = newTo;
        duration = newDuration;
        startTime = currentTime = elapsedTime = progress = 0;
        value = T{};
    }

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
        value = Lerp(from, to, Curve().Evaluate(progress));
        onUpdate.Invoke();
        if (progress >= 1) onCompleted.Invoke();
    }
    float GetCurvedProgress() const { return Curve().Evaluate(progress); }

protected:
    virtual T Lerp(const T& a, const T& b, float t) const = 0;

private:
    // Without a curve of its own a tween shares one linear curve, so making one allocates nothing.
    const engine::AnimationCurve& Curve() const {
        static const engine::AnimationCurve linear = engine::AnimationCurve::Linear(0, 0, 1, 1);
        return hasOwnCurve ? ownCurve : linear;
    }

    T from;
    T to;
    float duration;
    engine::AnimationCurve ownCurve;
    bool hasOwnCurve;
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
