/*
 * Runs a scene in an SDL window with an OpenGL context. Open creates both, attaches the render
 * system and starts the clock, and must succeed before frames can run. Each frame polls events
 * into Input, settles the sizes, steps the scene, presents the image and waits until the next
 * frame is due. Window size, drawable size and the view rectangle are shared state: UpdateSizes
 * sets them, while input mapping and presenting rely on them. Without focus the loop still polls
 * events but does not step the scene.
 */
#include "engine/app/WindowedDriver.h"

#include "engine/app/X11WindowSize.h"

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Paths.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/render/Input.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Screen.h"

#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace engine {

namespace {
SDL_Window* Win(void* w) {
    return static_cast<SDL_Window*>(w);
}

KeyCode MapKey(SDL_Keycode k) {
    // The cast relies on KeyCode having the same numeric values as SDL for these keys; a key whose
    // values differ needs a case in the switch below.
    if ((k >= SDLK_a && k <= SDLK_z) || (k >= SDLK_0 && k <= SDLK_9) || k == SDLK_SPACE || k == SDLK_RETURN ||
        k == SDLK_ESCAPE || k == SDLK_BACKSPACE || k == SDLK_TAB || k == SDLK_DELETE)
        return static_cast<KeyCode>(k);
    // Works by offset, so both enums must number F1 to F12 without gaps: F3 is F1 + 2.
    if (k >= SDLK_F1 && k <= SDLK_F12) return static_cast<KeyCode>(int(KeyCode::F1) + (k - SDLK_F1));
    switch (k) {
    case SDLK_UP:
        return KeyCode::UpArrow;
    case SDLK_DOWN:
        return KeyCode::DownArrow;
    case SDLK_LEFT:
        return KeyCode::LeftArrow;
    case SDLK_RIGHT:
        return KeyCode::RightArrow;
    case SDLK_LSHIFT:
        return KeyCode::LeftShift;
    case SDLK_RSHIFT:
        return KeyCode::RightShift;
    case SDLK_LCTRL:
        return KeyCode::LeftControl;
    case SDLK_RCTRL:
        return KeyCode::RightControl;
    case SDLK_LALT:
        return KeyCode::LeftAlt;
    case SDLK_RALT:
        return KeyCode::RightAlt;
    default:
        return KeyCode::None;
    }
}
} // namespace

// The screen image when its size differs from the window's: rendered here, then fitted.
struct WindowedDriver::Output {
    GLuint fbo = 0, color = 0;
    int width = 0, height = 0;
    // Deletes OpenGL objects, so it must run while the context still exists; the driver's
    // destructor resets output_ first for that reason.
    ~Output() {
        if (fbo) glDeleteFramebuffers(1, &fbo);
        if (color) glDeleteRenderbuffers(1, &color);
    }
    // Storage is rebuilt only when the size changes. The framebuffer keeps its name, so a renderer
    // already pointed at it stays valid, while the new colour buffer has to be attached again.
    // Leaves this framebuffer bound.
    void Ensure(int w, int h) {
        if (fbo && w == width && h == height) return;
        if (!fbo) glGenFramebuffers(1, &fbo);
        if (color) glDeleteRenderbuffers(1, &color);
        glGenRenderbuffers(1, &color);
        glBindRenderbuffer(GL_RENDERBUFFER, color);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
        width = w;
        height = h;
    }
};

WindowedDriver::WindowedDriver(Scene& scene, WindowOptions options)
    : scene_(scene), options_(std::move(options)) {}

// The order matters: the renderer lets go of the context, the output's OpenGL objects are deleted,
// then the context goes and the window last.
WindowedDriver::~WindowedDriver() {
    if (glContext_) {
        if (renderer_) renderer_->DetachContext();
        output_.reset();
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(glContext_));
    }
    if (window_) SDL_DestroyWindow(Win(window_));
    // A set window_ means the video subsystem was started and not yet shut down, since Open shuts
    // it down itself when no window can be created.
    if (window_ || glContext_) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        Application::SetHeadless(true);
    }
}

bool WindowedDriver::Open() {
    if (window_) return true;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        Log::Error(std::string("WindowedDriver: SDL video: ") + SDL_GetError());
        return false;
    }
    // SDL reads these attributes when it creates the window and the context, so they have to be
    // set before both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    // With high DPI allowed the drawable can have more pixels than the window has units, which is
    // why the two sizes are kept apart.
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options_.fullScreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_Window* w = SDL_CreateWindow(options_.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                     options_.width, options_.height, flags);
    if (!w) {
        Log::Error(std::string("WindowedDriver: cannot open a window: ") + SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    // Stored before the context is made, so the destructor also cleans up when a later step fails.
    window_ = w;
    SDL_GLContext gl = SDL_GL_CreateContext(w);
    if (!gl) {
        Log::Error(std::string("WindowedDriver: no OpenGL 3.3 core context: ") + SDL_GetError());
        return false;
    }
    glContext_ = gl;
    output_ = std::make_unique<Output>();

    // The display's mode and dpi; a refresh rate of 0 (unknown) is left as 0 for the game to see.
    SDL_DisplayMode mode{};
    const int display = SDL_GetWindowDisplayIndex(w);
    Resolution res{options_.width, options_.height, {60, 1}};
    if (SDL_GetCurrentDisplayMode(display, &mode) == 0) {
        res.width = mode.w;
        res.height = mode.h;
        // The clamp keeps a negative rate from turning into a huge unsigned one. The 60 Hz set
        // above stays only when the mode cannot be read.
        res.refreshRateRatio = {static_cast<uint32_t>(std::max(mode.refresh_rate, 0)), 1};
    }
    float ddpi = 0, hdpi = 0, vdpi = 0;
    if (SDL_GetDisplayDPI(display, &ddpi, &hdpi, &vdpi) != 0) ddpi = 96.0f;
    Screen::SetDisplay(res, ddpi > 0 ? ddpi : 96.0f);
    Screen::SetFullScreen(options_.fullScreen);
    // The window was just created in this mode, so a pending change is dropped here; otherwise the
    // first frame would apply it again.
    Screen::ConsumeModeChange();

    // A render system the scene already has is reused; a new one is handed to the scene, and only
    // a plain pointer is kept here.
    renderer_ = scene_.GetSystem<RenderSystem>();
    if (!renderer_)
        renderer_ = static_cast<RenderSystem*>(scene_.AddSystem(std::make_unique<RenderSystem>()));
    if (!renderer_->AttachContext()) return false;
    Application::SetHeadless(false);
    Application::SetFocused(true);
    Application::SetMuted(false);
    // Needs renderer_ and output_, so it cannot move above their setup.
    UpdateSizes();
    if (options_.fullScreen) sizeChecksLeft_ = SIZE_CHECK_FRAMES;
    running_ = true;
    // Both counters start together, so the time spent opening the window is not part of the first
    // frame's delta.
    startCounter_ = lastCounter_ = SDL_GetPerformanceCounter();
    Log::Info(std::string("WindowedDriver: ") + reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    return true;
}

// Call this after any change of window, drawable or requested resolution: it refreshes the sizes,
// the view rectangle and the renderer's target together, and mouse mapping goes wrong if they
// disagree.
void WindowedDriver::UpdateSizes() {
    SDL_Window* w = Win(window_);
    SDL_GL_GetDrawableSize(w, &drawableWidth_, &drawableHeight_);
    SDL_GetWindowSize(w, &windowWidth_, &windowHeight_);
    int realWidth = 0, realHeight = 0;
    // The real X11 size wins where it differs from what SDL believes, for instance after a switch
    // the window manager carried out late.
    if (RealX11WindowSize(window_, realWidth, realHeight) &&
        (realWidth != windowWidth_ || realHeight != windowHeight_)) {
        // X11 draws one pixel per window unit, so the drawable is the window.
        windowWidth_ = drawableWidth_ = realWidth;
        windowHeight_ = drawableHeight_ = realHeight;
    }
    Screen::SetWindowSize(drawableWidth_, drawableHeight_);
    const int sw = Screen::width(), sh = Screen::height();
    // Without a requested size, or with one equal to the drawable, the renderer draws straight
    // into the window's framebuffer, which is 0.
    if (!Screen::HasRequestedResolution() || (sw == drawableWidth_ && sh == drawableHeight_)) {
        viewX_ = viewY_ = 0;
        viewW_ = drawableWidth_;
        viewH_ = drawableHeight_;
        renderer_->SetOutput(0, drawableWidth_, drawableHeight_);
        return;
    }
    // A requested resolution is rendered at its own size and fitted into the window, keeping
    // its shape.
    const float k = std::min(float(drawableWidth_) / float(sw), float(drawableHeight_) / float(sh));
    // A 1280x720 image in a 1920x1200 drawable: k = min(1.5, 1.67) = 1.5, so the view is 1920x1080
    // at offset (0, 60), with bars above and below.
    viewW_ = std::max(1, int(std::lround(sw * k)));
    viewH_ = std::max(1, int(std::lround(sh * k)));
    viewX_ = (drawableWidth_ - viewW_) / 2;
    viewY_ = (drawableHeight_ - viewH_) / 2;
    // Must come before SetOutput, since the first call creates the framebuffer passed there.
    output_->Ensure(sw, sh);
    renderer_->SetOutput(output_->fbo, sw, sh);
}

void WindowedDriver::SetFocus(bool focused) {
    // Repeated events for the same state stop here, so the scene is told of each change once.
    if (focused == focused_) return;
    focused_ = focused;
    Application::SetFocused(focused);
    Application::SetMuted(!focused);
    scene_.SendApplicationFocus(focused);
    scene_.SendApplicationPause(!focused);
    // The time spent away is not game time.
    lastCounter_ = SDL_GetPerformanceCounter();
}

void WindowedDriver::ApplyScreenMode() {
    if (!Screen::ConsumeModeChange()) return;
    // The desktop variant covers the screen without changing the display's mode.
    SDL_SetWindowFullscreen(Win(window_), Screen::fullScreen() ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    UpdateSizes();
    // A window manager carries the switch out later, and SDL, which counted it as done, sends
    // no size event then: look again for a while.
    sizeChecksLeft_ = SIZE_CHECK_FRAMES;
}

void WindowedDriver::PollEvents() {
    // Has to precede the event loop, so that what the loop reports belongs to the new frame.
    Input::BeginFrame();
    SDL_Event e;
    // Pixels of the screen image from window coordinates (y up from the bottom of the image).
    auto toScreen = [&](float wx, float wy) {
        // With a 960x600 window, a 1920x1200 drawable and a 1280x720 image shown at (0, 60) as
        // 1920x1080, window point (480, 300) becomes drawable (960, 600) and then screen (640,
        // 360), the centre of both. Points on the bars fall outside the image's range. The max
        // calls avoid a division by zero when a size is 0.
        const float dx = wx * float(drawableWidth_) / float(std::max(windowWidth_, 1));
        const float dy = wy * float(drawableHeight_) / float(std::max(windowHeight_, 1));
        const float sx = (dx - float(viewX_)) * float(Screen::width()) / float(std::max(viewW_, 1));
        const float sy = (float(drawableHeight_) - dy - float(viewY_)) * float(Screen::height()) /
                         float(std::max(viewH_, 1));
        return Vector2(sx, sy);
    };
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_QUIT:
            running_ = false;
            break;
        case SDL_WINDOWEVENT:
            // A size change takes effect at once: toScreen reads the members on each call, so
            // later events of the same loop already use the new mapping.
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
                SetFocus(true);
            else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
                SetFocus(false);
            else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                UpdateSizes();
            else if (e.window.event == SDL_WINDOWEVENT_CLOSE)
                running_ = false;
            break;
        case SDL_MOUSEMOTION:
            // SDL also sends touches as mouse events under this id; they are skipped because the
            // finger cases below handle them.
            if (e.motion.which != SDL_TOUCH_MOUSEID)
                Input::SetMousePosition(toScreen(float(e.motion.x), float(e.motion.y)));
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (e.button.which == SDL_TOUCH_MOUSEID) break;
            // Any button other than left and right, side buttons included, counts as 2.
            const int button = e.button.button == SDL_BUTTON_LEFT    ? 0
                               : e.button.button == SDL_BUTTON_RIGHT ? 1
                                                                     : 2;
            // Set before the button, so that the press or release happens at its own position.
            Input::SetMousePosition(toScreen(float(e.button.x), float(e.button.y)));
            Input::SetMouseButton(button, e.type == SDL_MOUSEBUTTONDOWN);
            break;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // SDL gives finger positions as fractions of the window, so 0.5 in a window 960 wide
            // is 480 units, the form toScreen expects.
            const Vector2 p = toScreen(e.tfinger.x * float(windowWidth_), e.tfinger.y * float(windowHeight_));
            const TouchPhase phase = e.type == SDL_FINGERDOWN ? TouchPhase::Began
                                     : e.type == SDL_FINGERUP ? TouchPhase::Ended
                                                              : TouchPhase::Moved;
            Input::SetTouch(static_cast<int>(e.tfinger.fingerId), p, phase);
            break;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const bool down = e.type == SDL_KEYDOWN;
            // Ignoring key repeat stops a held F11 from flipping the mode over and over. The
            // switch itself waits for ApplyScreenMode after the loop; F11 and F12 still reach
            // Input as keys.
            if (down && !e.key.repeat && e.key.keysym.sym == SDLK_F11)
                Screen::SetFullScreen(!Screen::fullScreen());
            if (down && !e.key.repeat && e.key.keysym.sym == SDLK_F12) screenshotRequested_ = true;
            Input::SetKey(MapKey(e.key.keysym.sym), down);
            break;
        }
        default:
            break;
        }
    }
}

// False tells Run to stop. True does not mean that a frame ran: while unfocused it returns true
// without stepping the scene or raising the frame count.
bool WindowedDriver::StepFrame() {
    if (!window_ || !running_) return false;
    PollEvents();
    ApplyScreenMode();
    if (sizeChecksLeft_ > 0) {
        // Counts calls, not time, so the checks also run down while the window is unfocused.
        --sizeChecksLeft_;
        int realWidth = 0, realHeight = 0;
        if (RealX11WindowSize(window_, realWidth, realHeight) &&
            (realWidth != drawableWidth_ || realHeight != drawableHeight_))
            UpdateSizes();
    }
    // Catches a resolution requested since the last frame, before the scene is drawn at the old
    // size.
    if (Screen::HasRequestedResolution() &&
        (output_->width != Screen::width() || output_->height != Screen::height()))
        UpdateSizes();
    if (!running_ || Application::quitRequested()) return false;
    if (!focused_) {
        // Paused: keep the window responsive without spending a core.
        SDL_Delay(50);
        return true;
    }
    // Gets the number of frames already run, 0 for the first, and runs before the step so that it
    // can inject that frame's input.
    if (beforeFrame) beforeFrame(frames_);
    const uint64_t now = SDL_GetPerformanceCounter();
    const double freq = double(SDL_GetPerformanceFrequency());
    const double dt = double(now - lastCounter_) / freq;
    // Also the reference point for PaceFrame, so the time spent stepping and presenting counts
    // towards the frame's length.
    lastCounter_ = now;
    Time::SetRealtime(double(now - startCounter_) / freq);
    // A recorded session steps by the virtual clock's frame so a headless replay matches it.
    scene_.Step(static_cast<float>(options_.fixedFrameDelta > 0 ? options_.fixedFrameDelta : dt));
    Present();
    ++frames_;
    PaceFrame();
    return running_;
}

void WindowedDriver::Present() {
    if (output_->fbo && renderer_ && Screen::HasRequestedResolution()) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, output_->fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glViewport(0, 0, drawableWidth_, drawableHeight_);
        // Black fills the bars beside the fitted image; without the clear they would show leftover
        // pixels.
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glBlitFramebuffer(0, 0, output_->width, output_->height, viewX_, viewY_, viewX_ + viewW_,
                          viewY_ + viewH_, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    }
    if (screenshotRequested_) {
        // Served before the swap, because a back buffer's content is undefined after it.
        screenshotRequested_ = false;
        const std::string dir =
            options_.screenshotDirectory.empty() ? Paths::UserDataDir() : options_.screenshotDirectory;
        std::error_code ec;
        // The error code overload does not throw, so a directory that cannot be made does not end
        // the game. The counter rises even if saving fails.
        std::filesystem::create_directories(dir, ec);
        SaveScreenshot(
            (std::filesystem::path(dir) / ("screenshot-" + std::to_string(++screenshotCount_) + ".png"))
                .string());
    }
    SDL_GL_SwapWindow(Win(window_));
}

void WindowedDriver::PaceFrame() {
    // Vsync paces the loop when the target is the display's rate (or the default); otherwise
    // (or when the display reports no rate) the loop sleeps to the target itself.
    const int target = Application::targetFrameRate();
    const double refresh = Screen::currentResolution().refreshRateRatio.value();
    // A target of 60 on a 60 Hz display uses vsync; a target of 30 there differs by 30, so the
    // loop does its own waiting.
    const bool useVsync = refresh > 0 && (target <= 0 || std::abs(double(target) - refresh) < 1.0);
    if (useVsync != vsync_) {
        // If the driver refuses vsync, vsync_ stays false: the loop paces itself below and asks
        // again next frame.
        vsync_ = useVsync && SDL_GL_SetSwapInterval(1) == 0;
        if (!useVsync) SDL_GL_SetSwapInterval(0);
    }
    if (vsync_) return;
    const double fps = target > 0 ? double(target) : 60.0;
    const double freq = double(SDL_GetPerformanceFrequency());
    const double elapsed = double(SDL_GetPerformanceCounter() - lastCounter_) / freq;
    const double wait = 1.0 / fps - elapsed;
    // SDL_Delay can oversleep, so it stops about 1 ms short and the loop below spins out the rest.
    // At 60 fps with 6 ms used, 10.67 ms remain and 9 are slept.
    if (wait > 0.002) SDL_Delay(static_cast<Uint32>((wait - 0.001) * 1000.0));
    while (double(SDL_GetPerformanceCounter() - lastCounter_) / freq < 1.0 / fps) {
    }
}

// A negative maxFrames means no limit. Only stepped frames count, so time without focus does not
// use up the limit. The scene is told of the quit whichever way the loop ends, even after no
// frames.
int64_t WindowedDriver::Run(int64_t maxFrames, const std::function<bool()>& stop) {
    const int64_t start = frames_;
    while (maxFrames < 0 || frames_ - start < maxFrames) {
        if (stop && stop()) break;
        if (!StepFrame()) break;
    }
    scene_.SendApplicationQuit();
    return frames_ - start;
}

// Returns false before a renderer exists, as well as when saving fails.
bool WindowedDriver::SaveScreenshot(const std::string& path) {
    return renderer_ && renderer_->SaveScreenshot(path);
}

} // namespace engine
