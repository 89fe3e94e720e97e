// The forward renderer as a scene system: each frame it gathers cameras, the directional light,
// mesh renderers and dynamic-draw sources, builds a sorted draw list and, when a GL context is
// attached by a driver, draws it. Headless runs attach no context and skip drawing.
#pragma once

#include "engine/core/Scene.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class DynamicDrawSource;
class GraphicsDevice;
class Camera;

struct RenderStats {
    int cameras = 0;
    int drawCalls = 0;
    int shadowDrawCalls = 0;
    int64_t triangles = 0;
    int visibleRenderers = 0;
    // CPU milliseconds spent culling, sorting and filling the draw list.
    double buildMs = 0;
    // CPU milliseconds spent issuing GL calls for the frame (0 without a context).
    double submitMs = 0;
};

class RenderSystem final : public SceneSystem {
public:
    RenderSystem();
    ~RenderSystem() override;

    // Dynamic geometry sources (particles, lines, UI). A source must be removed before it dies.
    static void AddDynamicSource(DynamicDrawSource* source);
    static void RemoveDynamicSource(DynamicDrawSource* source);

    // Driver side: call with the driver's GL context current. Returns false (and logs) when the
    // context lacks what the renderer needs; rendering then stays off.
    bool AttachContext();
    // Releases GL objects; call with the context still current.
    void DetachContext();
    bool HasContext() const { return device_ != nullptr; }
    // Where frames go: a GL framebuffer name (0 = the window's) and its pixel size.
    void SetOutput(uint32_t framebuffer, int width, int height);

    int Order() const override { return 1000; }
    void OnRender() override;

    // Builds the draw list for every camera without touching GL (what a frame costs the CPU).
    void BuildFrame();
    // Draws the last built frame; needs a context.
    void SubmitFrame();

    // The output image as RGBA8, rows top to bottom; false without a context.
    bool ReadPixels(std::vector<uint8_t>& rgba, int& width, int& height);
    bool SaveScreenshot(const std::string& path);

    const RenderStats& Stats() const { return stats_; }

    // Debug measure: every frame, surfaces of the named materials (a comma-separated list; their
    // instances too) draw in a
    // key colour with nothing see-through or on screen over them, and the share of the image they
    // cover is kept and, with a path, appended to csvPath as "frame,coverage". An empty name stops
    // it. Runs with ENGINE_COVERAGE_MATERIAL and ENGINE_COVERAGE_FILE set start it on attach.
    void MeasureCoverage(std::string material, const std::string& csvPath);
    // Share of RGBA8 pixels in the key colour (mostly magenta, so blended edges count by half).
    static float KeyCoverage(const std::vector<uint8_t>& rgba);
    // Coverage of the last frame drawn while measuring.
    float LastCoverage() const { return lastCoverage_; }

    // Internal draw-list types, shared with the GL device.
    struct Frame;

private:
    std::unique_ptr<GraphicsDevice> device_;
    std::unique_ptr<Frame> frame_;
    RenderStats stats_;
    uint32_t outputFramebuffer_ = 0;
    int outputWidth_ = 0;
    int outputHeight_ = 0;
    std::string coverageMaterial_;
    std::FILE* coverageFile_ = nullptr;
    int64_t coverageFrame_ = 0;
    float lastCoverage_ = 0.0f;
    std::vector<uint8_t> coveragePixels_;
};

} // namespace engine
