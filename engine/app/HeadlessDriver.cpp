/*
 * Adds 1 / frameRate to its own clock per step, so at 50 frames a second each step is 0.02 s
 * however long it really takes.
 */
#include "engine/app/HeadlessDriver.h"

#include "engine/core/Scene.h"
#include "engine/core/Time.h"

namespace engine {

HeadlessDriver::HeadlessDriver(Scene& scene, double frameRate)
    : scene_(scene), frameRate_(frameRate > 0 ? frameRate : 60.0) {}

void HeadlessDriver::StepFrame() {
    if (beforeFrame) beforeFrame(frames_);
    const double dt = 1.0 / frameRate_;
    clock_ += dt;
    // Set before the step, so the scene reads this frame's time.
    Time::SetRealtime(clock_);
    scene_.Step(static_cast<float>(dt));
    ++frames_;
}

int64_t HeadlessDriver::Run(int64_t frames, const std::function<bool()>& stop) {
    int64_t ran = 0;
    while (ran < frames) {
        if (stop && stop()) break;
        StepFrame();
        ++ran;
    }
    return ran;
}

} // namespace engine
