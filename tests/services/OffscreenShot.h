// Offscreen pictures for the overlay tests: one more frame drawn and read back (kept as a PNG in
// RENDER_TEST_SHOTS when that is set), and pixels addressed from the bottom left.
#pragma once

#include "engine/core/Color.h"
#include "engine/core/Scene.h"
#include "engine/render/RenderSystem.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace servicetest {

inline std::vector<uint8_t> Shot(engine::Scene& scene, engine::RenderSystem& renderer, const char* name) {
    scene.Step(1.0f / 60.0f);
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    EXPECT_TRUE(renderer.ReadPixels(rgba, w, h));
    if (const char* dir = std::getenv("RENDER_TEST_SHOTS"))
        renderer.SaveScreenshot(std::string(dir) + "/" + name + ".png");
    return rgba;
}

inline engine::Color32 PixelAt(const std::vector<uint8_t>& rgba, int width, int height, int x,
                               int yFromBottom) {
    const uint8_t* p = &rgba[(size_t(height - 1 - yFromBottom) * width + x) * 4];
    return engine::Color32(p[0], p[1], p[2], p[3]);
}

} // namespace servicetest
