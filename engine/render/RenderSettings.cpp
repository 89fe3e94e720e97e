/*
 * Holds the ambient values as plain statics and the sky material in a function-local static,
 * created on first use, which skybox, SetSkybox and Reset share.
 */
#include "engine/render/RenderSettings.h"

namespace engine {

// Warm sun, cool sky fill and sand bounce: shadows stay coloured, never grey.
Color RenderSettings::ambientSkyColor{0.56f, 0.70f, 0.88f, 1.0f};
Color RenderSettings::ambientGroundColor{0.52f, 0.43f, 0.35f, 1.0f};
float RenderSettings::ambientIntensity = 1.0f;

namespace {
std::shared_ptr<Material>& Sky() {
    static std::shared_ptr<Material> sky = Material::Create("Sky", "Default Sky");
    return sky;
}
} // namespace

const std::shared_ptr<Material>& RenderSettings::skybox() {
    return Sky();
}
void RenderSettings::SetSkybox(std::shared_ptr<Material> material) {
    Sky() = std::move(material);
}
// Repeats the initial values above; change both places together or a reset scene will look
// different.
void RenderSettings::Reset() {
    ambientSkyColor = Color(0.56f, 0.70f, 0.88f, 1.0f);
    ambientGroundColor = Color(0.52f, 0.43f, 0.35f, 1.0f);
    ambientIntensity = 1.0f;
    Sky() = Material::Create("Sky", "Default Sky");
}

} // namespace engine
