// Runs a scene in an SDL2 window with an OpenGL 3.3 core context: the frame loop on the wall
// clock at the game's target frame rate, input from SDL events, pause and mute on focus loss,
// F11 full screen, F12 screenshot.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace engine {

class Scene;
class RenderSystem;

struct WindowOptions {
    std::string title = "ChainSlash";
    // Portrait by default, like the phone the game is made for.
    int width = 540;
    int height = 960;
    bool fullScreen = false;
    // Where F12 screenshots go; empty = the user data folder.
    std::string screenshotDirectory;
    // When above 0 every frame advances the game by exactly this many seconds (recording), while
    // pacing stays on the wall clock.
    double fixedFrameDelta = 0;
};

class WindowedDriver {
public:
    WindowedDriver(Scene& scene, WindowOptions options = {});
    // Destroy the driver before the scene it runs.
    ~WindowedDriver();
    WindowedDriver(const WindowedDriver&) = delete;
    WindowedDriver& operator=(const WindowedDriver&) = delete;

    // Opens the window and context and adds (or finds) the scene's RenderSystem; false, with
    // the reason logged, when that fails.
    bool Open();
    bool IsOpen() const { return window_ != nullptr; }

    // Called at the start of every frame after the events are read, before the scene steps.
    std::function<void(int64_t frame)> beforeFrame;

    // Reads events, steps the scene (unless paused by focus loss), draws and presents. False
    // once the window is closed or Application::Quit was called.
    bool StepFrame();
    // Runs until the window closes, Quit is called, `stop` returns true or maxFrames have run
    // (maxFrames < 0: no limit).
    int64_t Run(int64_t maxFrames = -1, const std::function<bool()>& stop = {});
    int64_t FramesRun() const { return frames_; }

    bool SaveScreenshot(const std::string& path);
    RenderSystem* Renderer() const { return renderer_; }

    struct Output;

private:
    void PollEvents();
    void SetFocus(bool focused);
    void ApplyScreenMode();
    void UpdateSizes();
    void PaceFrame();
    void Present();

    Scene& scene_;
    WindowOptions options_;
    void* window_ = nullptr;
    void* glContext_ = nullptr;
    std::unique_ptr<Output> output_;
    RenderSystem* renderer_ = nullptr;
    bool running_ = false;
    bool focused_ = true;
    bool screenshotRequested_ = false;
    int screenshotCount_ = 0;
    bool vsync_ = false;
    int64_t frames_ = 0;
    uint64_t startCounter_ = 0;
    uint64_t lastCounter_ = 0;
    // Window drawable size and the letterboxed rectangle the screen image fills in it.
    int drawableWidth_ = 0;
    int drawableHeight_ = 0;
    int viewX_ = 0, viewY_ = 0, viewW_ = 0, viewH_ = 0;
    int windowWidth_ = 0, windowHeight_ = 0;
    // Frames left in which the window's real size is compared with the one drawn into.
    static constexpr int SIZE_CHECK_FRAMES = 120;
    int sizeChecksLeft_ = 0;
};

} // namespace engine
