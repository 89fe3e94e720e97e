// Keyframe storage and Hermite evaluation.
#include "engine/core/Curve.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

bool EarlierKey(const Keyframe& a, const Keyframe& b) {
    return a.time < b.time;
}

} // namespace

AnimationCurve::AnimationCurve(std::vector<Keyframe> keys) {
    SetKeys(std::move(keys));
}

AnimationCurve AnimationCurve::Linear(float timeStart, float valueStart, float timeEnd, float valueEnd) {
    // Equal times would make the slope divide by zero, so the curve shrinks to one key and holds
    // valueStart everywhere.
    if (timeStart == timeEnd) return AnimationCurve({Keyframe(timeStart, valueStart)});
    // With the same slope in the tangents, the cubic reduces to a straight line: from (0, 0) to
    // (2, 4) the slope is 2, and t = 1 gives 0.5 + 2 - 0.5 = 2.
    float slope = (valueEnd - valueStart) / (timeEnd - timeStart);
    return AnimationCurve(
        {Keyframe(timeStart, valueStart, slope, slope), Keyframe(timeEnd, valueEnd, slope, slope)});
}

AnimationCurve AnimationCurve::Constant(float timeStart, float timeEnd, float value) {
    return AnimationCurve({Keyframe(timeStart, value), Keyframe(timeEnd, value)});
}

AnimationCurve AnimationCurve::EaseInOut(float timeStart, float valueStart, float timeEnd, float valueEnd) {
    if (timeStart == timeEnd) return AnimationCurve({Keyframe(timeStart, valueStart)});
    // Tangents default to zero, so the curve leaves and arrives flat. From (0, 0) to (1, 1), t =
    // 0.25 gives 0.15625 and t = 0.5 gives 0.5.
    return AnimationCurve({Keyframe(timeStart, valueStart), Keyframe(timeEnd, valueEnd)});
}

float AnimationCurve::Evaluate(float t) const {
    if (keys.empty()) return 0.0f;
    // NaN must be caught here: it fails every comparison, so the search below would return end()
    // and be dereferenced.
    if (std::isnan(t) || t <= keys.front().time) return keys.front().value;
    if (t >= keys.back().time) return keys.back().value;
    // Finds the first key later than t. The checks above leave t strictly between the first and
    // last times, so this key and the one before it both exist.
    auto right = std::upper_bound(keys.begin(), keys.end(), t,
                                  [](float time, const Keyframe& key) { return time < key.time; });
    const Keyframe& k1 = *right;
    const Keyframe& k0 = *(right - 1);
    // An infinite slope would turn the sum below into infinity or NaN, so the left value holds
    // until t reaches the next key.
    if (std::isinf(k0.outTangent) || std::isinf(k1.inTangent)) return k0.value;
    float dt = k1.time - k0.time;
    float s = (t - k0.time) / dt;
    float s2 = s * s;
    float s3 = s2 * s;
    float h00 = 2.0f * s3 - 3.0f * s2 + 1.0f;
    float h10 = s3 - 2.0f * s2 + s;
    float h01 = -2.0f * s3 + 3.0f * s2;
    float h11 = s3 - s2;
    // Tangents are slopes per unit of time while s runs from 0 to 1, hence the scaling by dt.
    return h00 * k0.value + h10 * k0.outTangent * dt + h01 * k1.value + h11 * k1.inTangent * dt;
}

int AnimationCurve::AddKey(const Keyframe& key) {
    auto at = std::lower_bound(keys.begin(), keys.end(), key, EarlierKey);
    if (at != keys.end() && at->time == key.time) return -1;
    int index = static_cast<int>(at - keys.begin());
    keys.insert(at, key);
    return index;
}

// The old key is taken out first, so keeping its own time does not count as a duplicate. With keys
// at 0, 1 and 2, moving index 0 to time 1.5 returns 1.
int AnimationCurve::MoveKey(int index, const Keyframe& key) {
    if (index < 0 || index >= Length()) return -1;
    Keyframe old = keys[index];
    keys.erase(keys.begin() + index);
    int moved = AddKey(key);
    // Refused moves leave the curve as it was.
    if (moved < 0) keys.insert(keys.begin() + index, old);
    return moved;
}

void AnimationCurve::RemoveKey(int index) {
    if (index >= 0 && index < Length()) keys.erase(keys.begin() + index);
}

void AnimationCurve::SetKeys(std::vector<Keyframe> newKeys) {
    // The sort must be stable so that unique keeps the key given first: (1, 5), (0, 2), (1, 9)
    // becomes (0, 2), (1, 5).
    std::stable_sort(newKeys.begin(), newKeys.end(), EarlierKey);
    auto sameTime = [](const Keyframe& a, const Keyframe& b) { return a.time == b.time; };
    newKeys.erase(std::unique(newKeys.begin(), newKeys.end(), sameTime), newKeys.end());
    keys = std::move(newKeys);
}

} // namespace engine
