// A curve of keyframes joined by cubic Hermite segments, used for easing in tweens, particles and
// effects that level data shapes with a curve.
#pragma once

#include <vector>

namespace engine {

struct Keyframe {
    float time = 0.0f;
    float value = 0.0f;
    // Slopes (value per unit of time) arriving at and leaving the key; an infinite one holds the
    // segment at its left value, a step.
    float inTangent = 0.0f;
    float outTangent = 0.0f;

    constexpr Keyframe() = default;
    constexpr Keyframe(float time, float value, float inTangent = 0.0f, float outTangent = 0.0f)
        : time(time), value(value), inTangent(inTangent), outTangent(outTangent) {}
    constexpr bool operator==(const Keyframe&) const = default;
};

class AnimationCurve {
public:
    AnimationCurve() = default;
    // Keys may come in any order; they are sorted by time and later duplicates of a time are dropped.
    explicit AnimationCurve(std::vector<Keyframe> keys);

    static AnimationCurve Linear(float timeStart, float valueStart, float timeEnd, float valueEnd);
    static AnimationCurve Constant(float timeStart, float timeEnd, float value);
    static AnimationCurve EaseInOut(float timeStart, float valueStart, float timeEnd, float valueEnd);

    // Value at time t; before the first key the first value, after the last the last value, 0 when empty.
    float Evaluate(float t) const;

    // Index of the inserted key, or -1 when a key already sits at that time.
    int AddKey(const Keyframe& key);
    int AddKey(float time, float value) { return AddKey(Keyframe(time, value)); }
    // Replaces the key at index (re-sorting it by time); index of the key afterwards, -1 if refused.
    int MoveKey(int index, const Keyframe& key);
    void RemoveKey(int index);
    void SetKeys(std::vector<Keyframe> keys);
    const std::vector<Keyframe>& Keys() const { return keys; }
    // Number of keys.
    int Length() const { return static_cast<int>(keys.size()); }

private:
    std::vector<Keyframe> keys;
};

} // namespace engine
