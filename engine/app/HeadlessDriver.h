// Runs a scene's frame loop on a virtual clock at a fixed frame rate, with no window, GL or
// audio output: reproducible, and as fast as the machine allows.
#pragma once

#include <cstdint>
#include <functional>

namespace engine {

class Scene;

class HeadlessDriver {
public:
    explicit HeadlessDriver(Scene& scene, double frameRate = 60.0);

    // Called at the start of every frame, before the scene steps (input from a recording, a bot).
    std::function<void(int64_t frame)> beforeFrame;

    void StepFrame();
    // Runs until `frames` frames have passed or `stop` returns true.
    int64_t Run(int64_t frames, const std::function<bool()>& stop = {});
    double FrameRate() const { return frameRate_; }
    int64_t FramesRun() const { return frames_; }

private:
    Scene& scene_;
    double frameRate_;
    int64_t frames_ = 0;
    double clock_ = 0;
};

} // namespace engine
