/*
 * Holds one shared clock record that a driver advances and game code reads. BeginFrame adds a
 * frame's seconds to unscaled time and the capped, scaled share to game time. While FixedStepDue
 * is true, a BeginFixedStep and EndFixedStep pair moves fixed time one step closer to game time,
 * and between those two calls time() and deltaTime() answer with fixed values. Nothing is locked,
 * so access belongs on one thread.
 */
#include "engine/core/Time.h"

#include <algorithm>

namespace engine {
namespace {

struct TimeState {
    double time = 0;
    double unscaledTime = 0;
    double fixedTime = 0;
    float deltaTime = 0;
    float unscaledDeltaTime = 0;
    float fixedDeltaTime = 0.02f;
    float timeScale = 1.0f;
    float maximumDeltaTime = 1.0f / 3.0f;
    int64_t frameCount = 0;
    double realtime = 0;
    bool inFixed = false;
};

// Built on the first call, so it is ready even for code that runs during static initialisation.
TimeState& S() {
    static TimeState state;
    return state;
}

} // namespace

float Time::time() {
    return S().inFixed ? static_cast<float>(S().fixedTime) : static_cast<float>(S().time);
}
float Time::deltaTime() {
    return S().inFixed ? S().fixedDeltaTime : S().deltaTime;
}
float Time::unscaledTime() {
    return static_cast<float>(S().unscaledTime);
}
float Time::unscaledDeltaTime() {
    return S().unscaledDeltaTime;
}
float Time::fixedDeltaTime() {
    return S().fixedDeltaTime;
}
void Time::SetFixedDeltaTime(float seconds) {
    // Zero, negative and NaN are ignored, which keeps the division in FixedStepFraction valid.
    if (seconds > 0) S().fixedDeltaTime = seconds;
}
float Time::fixedTime() {
    return static_cast<float>(S().fixedTime);
}
float Time::fixedUnscaledDeltaTime() {
    // At scale 0.5 a 0.02 s step spans 0.04 real seconds; at scale 0 the plain step avoids
    // dividing by zero.
    return S().timeScale > 0 ? S().fixedDeltaTime / S().timeScale : S().fixedDeltaTime;
}
float Time::timeScale() {
    return S().timeScale;
}
void Time::SetTimeScale(float scale) {
    S().timeScale = std::max(0.0f, scale);
}
float Time::maximumDeltaTime() {
    return S().maximumDeltaTime;
}
void Time::SetMaximumDeltaTime(float seconds) {
    if (seconds > 0) S().maximumDeltaTime = seconds;
}
int64_t Time::frameCount() {
    return S().frameCount;
}
double Time::realtimeSinceStartup() {
    return S().realtime;
}
bool Time::inFixedTimeStep() {
    return S().inFixed;
}

void Time::Reset() {
    S() = TimeState{};
}

void Time::BeginFrame(float unscaledDelta) {
    TimeState& s = S();
    unscaledDelta = std::max(0.0f, unscaledDelta);
    s.unscaledDeltaTime = unscaledDelta;
    s.unscaledTime += unscaledDelta;
    // The cap comes before the scale: a 0.5 s frame at scale 2 gives 1/3 * 2 = 0.667 game seconds
    // by default.
    s.deltaTime = std::min(unscaledDelta, s.maximumDeltaTime) * s.timeScale;
    s.time += s.deltaTime;
    // Counted at the start, so anything done between frames belongs to the last one.
    ++s.frameCount;
}

void Time::EndFrame() {}

bool Time::FixedStepDue() {
    const TimeState& s = S();
    // A small tolerance keeps float drift from skipping a step at exact multiples.
    return s.fixedTime + s.fixedDeltaTime <= s.time + 1e-7;
}

void Time::BeginFixedStep() {
    TimeState& s = S();
    s.fixedTime += s.fixedDeltaTime;
    s.inFixed = true;
}

void Time::EndFixedStep() {
    S().inFixed = false;
}

float Time::FixedStepFraction() {
    const TimeState& s = S();
    double f = (s.time - s.fixedTime) / s.fixedDeltaTime;
    // Time 0.05 with fixed time 0.04 and step 0.02 gives 0.5. The tolerance in FixedStepDue can
    // put fixed time just ahead, hence the lower clamp.
    return static_cast<float>(std::clamp(f, 0.0, 1.0));
}

void Time::SetRealtime(double seconds) {
    S().realtime = seconds;
}

} // namespace engine
