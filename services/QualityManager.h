// Display quality by measurement: three knobs (render dpi, MSAA samples, shadow cascades) stepped
// one notch at a time from the measured frame rate and a learned slope of frame rate over quality,
// applied to the render pipeline's presets and kept in the save record. The system service owns it.
#pragma once

#include "services/SaveData.h"
#include "services/SystemService.h"

#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace engine {
class RenderPipelineAsset;
}

namespace Pelkin::HyperCasual {

class QualityManager : public IQualitySteps {
public:
    // Stand-ins for a display that reports no dpi or no refresh rate (SDL's offscreen driver).
    static constexpr float FALLBACK_DPI = 160;
    static constexpr double FALLBACK_REFRESH_RATE = 60;

    struct Quality {
        float dpi = 0;
        int msaa = 1;
        bool shadowCascadeEnabled = false;
        bool operator==(const Quality&) const = default;
    };

    // `save` stores the record; the display's size, dpi and refresh rate are read now.
    QualityManager(SystemService::ResolutionSettings& settings, SaveData& saveData,
                   std::function<void()> save);

    float ApplyResolution(float dpi, int msaa, bool shadowCascadeEnabled) override;
    void TryChangeResolution(float avgFrameTimeMs, bool downOnly) override;
    void TryApplyResolution(float newDpi, int newMsaa, bool newShadowCascadeEnabled, double fps);
    void UpResolution(float& dpi, int& msaa, bool& shadowCascaded) const;
    void DownResolution(float& dpi, int& msaa, bool& shadowCascaded) const;
    double CalcDpiScore(float dpi, int msaa, bool shadowCascaded) const;
    double CalcResoScore(double fps, float dpi, int msaa, bool shadowCascaded, double maxFps) const;
    static int RoundUp4(int x) { return (x + 3) / 4 * 4; }
    void SetShadowDistanceOverride(float value);
    void ClearShadowDistanceOverride();
    void UpdateShadowDistance();

    // The display as it reports itself; a dpi or refresh rate of 0 (or not finite) takes the fallback.
    void SetDisplay(int width, int height, float dpi, double refreshRate);
    float PhysicalDpi() const { return physicalDpi; }
    double RefreshRate() const { return refreshRate; }
    // The preset index ApplyResolution found last, -1 for the fallback.
    int LastPresetIndex() const { return lastPresetIndex; }

    int physicalWidth = 0;
    int physicalHeight = 0;
    // A uniform draw in [0, 1); the engine's random numbers unless set.
    std::function<double()> draw;

private:
    SystemService::ResolutionSettings& settings;
    SaveData& saveData;
    std::function<void()> save;
    std::mt19937 random;
    float physicalDpi = FALLBACK_DPI;
    double refreshRate = FALLBACK_REFRESH_RATE;
    float shadowDistanceOverride = 0;
    int lastPresetIndex = -1;
};

} // namespace Pelkin::HyperCasual
