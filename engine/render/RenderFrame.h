// The draw list one frame builds on the CPU and the GL device consumes: mesh draws sorted per
// camera, shadow cascades, the light and the dynamic geometry. Internal to the renderer.
#pragma once

#include "engine/core/Color.h"
#include "engine/core/Math.h"
#include "engine/render/Camera.h"
#include "engine/render/DynamicDraw.h"
#include "engine/render/RenderSystem.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class Mesh;
class Material;

struct DrawItem {
    Mesh* mesh = nullptr;
    int subMesh = 0;
    const Material* material = nullptr;
    Matrix4x4 model{1.0f};
    glm::mat3 normalMatrix{1.0f};
    Vector3 center{0.0f};
    float radius = 0.0f;
    bool castShadows = true;
    bool receiveShadows = true;
    bool transparent = false;
};

struct ShadowCascade {
    Matrix4x4 viewProjection{1.0f};
    // Where the cascade sits in the atlas, in pixels.
    int x = 0;
    int y = 0;
    int size = 0;
    float farDistance = 0.0f;
    // World size of one shadow texel, the unit of the biases.
    float texelWorld = 0.0f;
    std::vector<uint32_t> casters;
};

struct CameraView {
    const Camera* camera = nullptr;
    Matrix4x4 view{1.0f};
    Matrix4x4 projection{1.0f};
    Vector3 position{0.0f};
    CameraClearFlags clearFlags = CameraClearFlags::Skybox;
    Color background;
    // Viewport in output pixels.
    int x = 0, y = 0, width = 1, height = 1;
    std::vector<uint32_t> opaque;
    std::vector<uint32_t> transparent;
    std::vector<ShadowCascade> cascades;
    DynamicDrawContext dynamic;
};

struct RenderSystem::Frame {
    std::vector<DrawItem> items;
    std::vector<CameraView> views;
    size_t viewCount = 0;
    DynamicDrawContext screen;
    bool hasLight = false;
    // Direction the light travels, world space.
    Vector3 lightDirection{0, -1, 0};
    Color lightColor = Color::White;
    float lightIntensity = 1.0f;
    bool shadows = false;
    bool softShadows = true;
    float shadowStrength = 1.0f;
    float shadowBias = 1.0f;
    float shadowNormalBias = 1.0f;
    int shadowResolution = 2048;
    int cascadeCount = 1;
    float shadowDistance = 50.0f;
    int msaa = 1;
    float renderScale = 1.0f;
    int outputWidth = 1;
    int outputHeight = 1;
    std::shared_ptr<Material> sky;
    Color ambientSky;
    Color ambientGround;
    // When set, the material of this name (and its instances) draws in pure magenta and nothing
    // see-through or on screen is drawn over it, so its screen coverage can be counted.
    std::string coverageMaterial;
};

} // namespace engine
