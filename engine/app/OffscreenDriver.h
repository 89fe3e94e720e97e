// Runs a scene's frame loop on a virtual clock like the headless driver, but renders every frame
// through EGL on Mesa's surfaceless platform (software, no display) and writes PNG screenshots.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class Scene;
class RenderSystem;
class OffscreenContext;

struct OffscreenOptions {
    int width = 540;
    int height = 960;
    double frameRate = 60.0;
    float dpi = 326.0f;
    // Written after the last frame of Run, or after each frame of screenshotFrames (sorted).
    std::string screenshotPath;
    std::vector<int64_t> screenshotFrames;

    // The file of the image of `frame`: screenshotPath itself when one image is written, else
    // the frame number before the extension ("shot.png" -> "shot-40.png").
    std::string PathForFrame(int64_t frame) const;
};

class OffscreenDriver {
public:
    OffscreenDriver(Scene& scene, OffscreenOptions options = {});
    ~OffscreenDriver();
    OffscreenDriver(const OffscreenDriver&) = delete;
    OffscreenDriver& operator=(const OffscreenDriver&) = delete;

    // Creates the EGL context and adds (or finds) the scene's RenderSystem; false, with the
    // reason logged, when no context can be made or the image size is beyond what it renders.
    // The scene then still runs, without images.
    bool Open();
    bool IsOpen() const { return context_ != nullptr; }

    // Called at the start of every frame, before the scene steps.
    std::function<void(int64_t frame)> beforeFrame;

    void StepFrame();
    int64_t Run(int64_t frames, const std::function<bool()>& stop = {});
    int64_t FramesRun() const { return frames_; }
    // Screenshots of screenshotPath written, and those that could not be.
    int ScreenshotsWritten() const { return screenshotsWritten_; }
    int ScreenshotsFailed() const { return screenshotsFailed_; }

    // The last rendered frame as RGBA8, rows top to bottom.
    bool ReadPixels(std::vector<uint8_t>& rgba, int& width, int& height);
    bool SaveScreenshot(const std::string& path);
    RenderSystem* Renderer() const { return renderer_; }

private:
    bool EnsureOutput();
    void WriteScreenshot(const std::string& path);

    Scene& scene_;
    OffscreenOptions options_;
    std::unique_ptr<OffscreenContext> context_;
    RenderSystem* renderer_ = nullptr;
    int64_t frames_ = 0;
    double clock_ = 0;
    size_t nextScreenshot_ = 0;
    int screenshotsWritten_ = 0;
    int screenshotsFailed_ = 0;
};

} // namespace engine
