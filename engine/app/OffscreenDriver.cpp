/*
 * Steps a scene on a clock that grows by 1 / frameRate and, once Open has succeeded, has it drawn
 * into a framebuffer of Screen's size. A frame runs the hook, matches the output size, advances
 * the clock, steps the scene and then takes a due screenshot, so the image shows the frame just
 * stepped. Without a context the same loop runs and the image steps are skipped.
 */
#include "engine/app/OffscreenDriver.h"

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/render/Input.h"
#include "engine/render/OffscreenContext.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Screen.h"

#include <cstdio>

namespace engine {

std::string OffscreenOptions::PathForFrame(int64_t frame) const {
    if (screenshotFrames.size() <= 1) return screenshotPath;
    const size_t slash = screenshotPath.find_last_of('/');
    const size_t dot = screenshotPath.find_last_of('.');
    // The dot must belong to the file name and not start it: in "out.d/shot" the dot comes before
    // the slash, and in "out/.shot" it directly follows it, so both get the suffix at the end.
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    const std::string suffix = "-" + std::to_string(frame);
    return hasExtension ? screenshotPath.substr(0, dot) + suffix + screenshotPath.substr(dot)
                        : screenshotPath + suffix;
}

OffscreenDriver::OffscreenDriver(Scene& scene, OffscreenOptions options)
    : scene_(scene), options_(std::move(options)) {
    if (options_.frameRate <= 0) options_.frameRate = 60.0;
    Screen::SetWindowSize(options_.width, options_.height);
    // The display's refresh rate is a whole number over 1, so 59.94 is rounded to 60.
    Screen::SetDisplay(
        {options_.width, options_.height, {static_cast<uint32_t>(options_.frameRate + 0.5), 1}},
        options_.dpi);
}

OffscreenDriver::~OffscreenDriver() {
    if (context_) {
        // The scene may no longer hold this system, so the pointer is compared before it is used.
        // Detaching comes before the context is destroyed.
        if (renderer_ && scene_.GetSystem<RenderSystem>() == renderer_) renderer_->DetachContext();
        context_.reset();
        Application::SetHeadless(true);
    }
}

bool OffscreenDriver::Open() {
    if (context_) return true;
    renderer_ = scene_.GetSystem<RenderSystem>();
    if (!renderer_)
        renderer_ = static_cast<RenderSystem*>(scene_.AddSystem(std::make_unique<RenderSystem>()));
    auto ctx = std::make_unique<OffscreenContext>();
    if (!ctx->Create()) return false;
    context_ = std::move(ctx);
    // context_ has to be set by now because EnsureOutput uses it. Resetting it on failure makes
    // IsOpen false and lets StepFrame run without images.
    if (!EnsureOutput() || !renderer_->AttachContext()) {
        context_.reset();
        return false;
    }
    Application::SetHeadless(false);
    return true;
}

bool OffscreenDriver::EnsureOutput() {
    const int w = Screen::width(), h = Screen::height();
    if (context_->Framebuffer() && context_->Width() == w && context_->Height() == h) return true;
    const uint32_t fbo = context_->EnsureFramebuffer(w, h);
    if (!fbo) return false;
    // The renderer is told only when the framebuffer was made anew; an unchanged size returns
    // above.
    if (renderer_) renderer_->SetOutput(fbo, w, h);
    return true;
}

void OffscreenDriver::WriteScreenshot(const std::string& path) {
    if (SaveScreenshot(path))
        ++screenshotsWritten_;
    else
        ++screenshotsFailed_;
}

void OffscreenDriver::StepFrame() {
    Input::BeginFrame();
    if (beforeFrame) beforeFrame(frames_);
    if (context_) {
        Screen::ConsumeModeChange();
        // Runs after the hook, so a screen size changed there already applies to this frame.
        EnsureOutput();
    }
    const double dt = 1.0 / options_.frameRate;
    clock_ += dt;
    Time::SetRealtime(clock_);
    scene_.Step(static_cast<float>(dt));
    // The index only moves forward, which is why the list must be sorted. With 10, 10, 40 frame 10
    // is written once, and at frame 11 the loop passes both entries.
    const auto& shots = options_.screenshotFrames;
    while (nextScreenshot_ < shots.size() && shots[nextScreenshot_] < frames_) ++nextScreenshot_;
    if (context_ && nextScreenshot_ < shots.size() && shots[nextScreenshot_] == frames_ &&
        !options_.screenshotPath.empty())
        WriteScreenshot(options_.PathForFrame(frames_));
    ++frames_;
}

int64_t OffscreenDriver::Run(int64_t frames, const std::function<bool()>& stop) {
    int64_t ran = 0;
    while (ran < frames && !Application::quitRequested()) {
        if (stop && stop()) break;
        StepFrame();
        ++ran;
    }
    // With no frames listed, the single image is taken here under the unchanged path; stepping by
    // StepFrame alone does not write it.
    if (context_ && options_.screenshotFrames.empty() && !options_.screenshotPath.empty())
        WriteScreenshot(options_.screenshotPath);
    return ran;
}

bool OffscreenDriver::ReadPixels(std::vector<uint8_t>& rgba, int& width, int& height) {
    return context_ && renderer_ && renderer_->ReadPixels(rgba, width, height);
}

bool OffscreenDriver::SaveScreenshot(const std::string& path) {
    return context_ && renderer_ && renderer_->SaveScreenshot(path);
}

} // namespace engine
