/*
 * Forces numeric quality settings into their allowed range as they are stored, so readers need no
 * checks of their own, and keeps the active preset in one function-local static shared by both
 * GraphicsSettings calls.
 */
#include "engine/render/RenderPipeline.h"

#include "engine/core/Log.h"

#include <algorithm>

namespace engine {

RenderPipelineAsset::RenderPipelineAsset(std::string name, int shadowmapResolution) : name_(std::move(name)) {
    SetMainLightShadowmapResolution(shadowmapResolution);
}

void RenderPipelineAsset::SetMainLightShadowmapResolution(int resolution) {
    // Doubling from 256 rounds up: 1500 becomes 2048, 100 stays at the floor of 256, and 9000
    // stops at 8192.
    int r = 256;
    while (r < resolution && r < 8192) r *= 2;
    shadowmapResolution_ = r;
}
void RenderPipelineAsset::SetMsaaSampleCount(int samples) {
    msaaSampleCount_ = (samples == 2 || samples == 4) ? samples : 1;
}
void RenderPipelineAsset::SetShadowCascadeCount(int count) {
    shadowCascadeCount_ = count >= 2 ? 2 : 1;
}
void RenderPipelineAsset::SetShadowDistance(float distance) {
    shadowDistance_ = std::max(distance, 0.0f);
}
void RenderPipelineAsset::SetRenderScale(float scale) {
    renderScale_ = std::clamp(scale, 0.1f, 2.0f);
}
void RenderPipelineAsset::SetCascade2Split(float split) {
    cascade2Split_ = std::clamp(split, 0.01f, 0.99f);
}

namespace {
std::shared_ptr<RenderPipelineAsset>& Active() {
    static std::shared_ptr<RenderPipelineAsset> asset = std::make_shared<RenderPipelineAsset>();
    return asset;
}
} // namespace

const std::shared_ptr<RenderPipelineAsset>& GraphicsSettings::renderPipelineAsset() {
    return Active();
}
void GraphicsSettings::SetRenderPipelineAsset(std::shared_ptr<RenderPipelineAsset> asset) {
    // A null argument makes a fresh preset, so edits made to an earlier default are not kept.
    Active() = asset ? std::move(asset) : std::make_shared<RenderPipelineAsset>();
}

} // namespace engine
