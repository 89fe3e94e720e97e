// Scene-wide look: the sky material and the ambient light that fills shadows.
#pragma once

#include "engine/core/Color.h"
#include "engine/render/Material.h"

#include <memory>

namespace engine {

class RenderSettings {
public:
    // The sky drawn by cameras that clear to the skybox; a default gradient sky from the start.
    static const std::shared_ptr<Material>& skybox();
    static void SetSkybox(std::shared_ptr<Material> material);
    // Hemispherical ambient: from the sky above and the ground below.
    static Color ambientSkyColor;
    static Color ambientGroundColor;
    static float ambientIntensity;
    static void Reset();
};

} // namespace engine
