// Offscreen pictures for the overlay tests: the real renderer on a surfaceless context with a camera
// over a light game-coloured background, one more frame drawn and read back (kept as a PNG in
// RENDER_TEST_SHOTS when that is set), and pixels addressed from the bottom left.
#pragma once

#include "engine/core/Color.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/render/Camera.h"
#include "engine/render/OffscreenContext.h"
#include "engine/render/RenderSystem.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace servicetest {

// The renderer drawing into `context` (already created) at w x h, and the main camera; null when the
// renderer cannot take the context.
inline engine::RenderSystem* StartOffscreen(engine::Scene& scene, engine::OffscreenContext& context, int w,
                                            int h) {
    auto* renderer =
        static_cast<engine::RenderSystem*>(scene.AddSystem(std::make_unique<engine::RenderSystem>()));
    if (!renderer->AttachContext()) return nullptr;
    renderer->SetOutput(context.EnsureFramebuffer(w, h), w, h);
    engine::GameObject* cameraObject = engine::GameObject::Create("Main Camera");
    cameraObject->SetTag("MainCamera");
    auto* camera = cameraObject->AddComponent<engine::Camera>();
    camera->clearFlags = engine::CameraClearFlags::SolidColor;
    camera->backgroundColor = engine::Color(0.98f, 0.85f, 0.65f);
    return renderer;
}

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
