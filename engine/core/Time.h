// Game and real time as the frame loop advances them. Game time follows the time scale;
// unscaled time does not. Read anywhere on the main thread.
#pragma once

#include <cstdint>

namespace engine {

class Time {
public:
    // Game time in seconds; inside a fixed step this is the fixed time.
    static float time();
    // Game seconds of this frame; inside a fixed step this is the fixed step.
    static float deltaTime();
    static float unscaledTime();
    static float unscaledDeltaTime();
    static float fixedDeltaTime();
    static void SetFixedDeltaTime(float seconds);
    static float fixedTime();
    static float fixedUnscaledDeltaTime();
    static float timeScale();
    static void SetTimeScale(float scale);
    // Caps one frame's game time, and with it the fixed steps run in one frame.
    static float maximumDeltaTime();
    static void SetMaximumDeltaTime(float seconds);
    // Frames begun so far: 1 during the first frame.
    static int64_t frameCount();
    // Seconds of the driver's clock since start: wall clock when windowed, virtual when headless.
    static double realtimeSinceStartup();
    static bool inFixedTimeStep();

    // Driver side: reset to start values, and advance one frame by real seconds.
    static void Reset();
    static void BeginFrame(float unscaledDelta);
    static void EndFrame();
    static void BeginFixedStep();
    static void EndFixedStep();
    // True while there is a whole fixed step of game time left to simulate.
    static bool FixedStepDue();
    // Fraction of a fixed step between the last fixed time and game time, for interpolation.
    static float FixedStepFraction();
    static void SetRealtime(double seconds);
};

} // namespace engine
