// The GL 3.3 side of the renderer: programs, the shadow atlas, the multisampled and scaled
// targets, mesh and texture uploads, and the passes that draw a built frame. Internal.
#pragma once

#include "engine/render/RenderFrame.h"

#include <cstdint>
#include <vector>

namespace engine {

class GraphicsDevice {
public:
    GraphicsDevice();
    ~GraphicsDevice();
    // Compiles the programs; false (with the log written) when the context cannot run them.
    bool Init();
    void Submit(RenderSystem::Frame& frame, uint32_t outputFramebuffer, RenderStats& stats);
    bool ReadPixels(uint32_t framebuffer, int width, int height, std::vector<uint8_t>& rgba);

    struct Impl;

private:
    Impl* impl_;
};

} // namespace engine
