// A render-pipeline preset: the quality knobs the renderer reads every frame. Display-quality
// management picks one, changes it and makes it active; the change shows in the next frame.
#pragma once

#include <memory>
#include <string>

namespace engine {

class RenderPipelineAsset {
public:
    explicit RenderPipelineAsset(std::string name = "Default", int shadowmapResolution = 2048);

    const std::string& Name() const { return name_; }
    int mainLightShadowmapResolution() const { return shadowmapResolution_; }
    // Rounded to a power of two within [256, 8192].
    void SetMainLightShadowmapResolution(int resolution);
    int msaaSampleCount() const { return msaaSampleCount_; }
    // 1, 2 or 4; anything else becomes 1.
    void SetMsaaSampleCount(int samples);
    int shadowCascadeCount() const { return shadowCascadeCount_; }
    // 1 or 2.
    void SetShadowCascadeCount(int count);
    float shadowDistance() const { return shadowDistance_; }
    void SetShadowDistance(float distance);
    float renderScale() const { return renderScale_; }
    // Clamped to [0.1, 2].
    void SetRenderScale(float scale);
    bool supportsMainLightShadows() const { return shadows_; }
    void SetSupportsMainLightShadows(bool enabled) { shadows_ = enabled; }
    // Fraction of the shadow distance covered by the first of two cascades.
    float cascade2Split() const { return cascade2Split_; }
    void SetCascade2Split(float split);

private:
    std::string name_;
    int shadowmapResolution_ = 2048;
    int msaaSampleCount_ = 1;
    int shadowCascadeCount_ = 1;
    float shadowDistance_ = 50.0f;
    float renderScale_ = 1.0f;
    float cascade2Split_ = 0.25f;
    bool shadows_ = true;
};

class GraphicsSettings {
public:
    // The active preset; a default one exists from the start.
    static const std::shared_ptr<RenderPipelineAsset>& renderPipelineAsset();
    // Null restores the default preset.
    static void SetRenderPipelineAsset(std::shared_ptr<RenderPipelineAsset> asset);
};

} // namespace engine
