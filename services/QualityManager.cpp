/*
 * Balances frame rate against sharpness by moving dpi, MSAA and shadow cascades one step at a
 * time. Each evaluation compares the measured frame rate with the previous one, learns what
 * sharpness costs, predicts the result of stepping down, staying or stepping up, and draws one of
 * them by weight. A changed choice is turned into a screen size and a pipeline preset, then
 * recorded and saved. The record carries the learned cost and the previous measurement from one
 * evaluation to the next.
 */
#include "services/QualityManager.h"

#include "engine/core/Log.h"
#include "engine/render/RenderPipeline.h"
#include "engine/render/Screen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <stdexcept>

namespace Pelkin::HyperCasual {

QualityManager::QualityManager(SystemService::ResolutionSettings& resolutionSettings, SaveData& record,
                               std::function<void()> saveRecord)
    : settings(resolutionSettings), saveData(record), save(std::move(saveRecord)),
      // Its own sequence: drawing from the engine's would shift the game's seeded numbers.
      random(std::random_device{}()) {
    // Later scales are computed from these stored values, not from the screen's current size, so
    // repeated resolution changes do not compound.
    SetDisplay(engine::Screen::width(), engine::Screen::height(), engine::Screen::dpi(),
               engine::Screen::currentResolution().refreshRateRatio.value());
}

void QualityManager::SetDisplay(int width, int height, float dpi, double rate) {
    physicalWidth = width;
    physicalHeight = height;
    // A display that reports 0 would make every scale infinite and every score NaN.
    physicalDpi = std::isfinite(dpi) && dpi > 0 ? dpi : FALLBACK_DPI;
    refreshRate = std::isfinite(rate) && rate > 0 ? rate : FALLBACK_REFRESH_RATE;
}

// One number for the sharpness of a quality, in dpi. With a MSAA power of 0.5, 300 dpi at 4
// samples scores 600; the cascade factor then multiplies that.
double QualityManager::CalcDpiScore(float dpi, int msaa, bool shadowCascaded) const {
    return dpi * std::pow(static_cast<double>(msaa), settings.resoScoreMsaaPower) *
           (shadowCascaded ? settings.resoScoreCascadeFactor : 1.0);
}

// The share of the refresh rate times the sharpness relative to the native dpi. Native dpi with 1
// sample and no cascades at full rate scores 1, and at half the rate 0.5. A larger premium gives
// sharpness more weight.
double QualityManager::CalcResoScore(double fps, float dpi, int msaa, bool shadowCascaded,
                                     double maxFps) const {
    return (fps / maxFps) *
           std::pow(CalcDpiScore(dpi, msaa, shadowCascaded) / physicalDpi, settings.resolutionPremium);
}

// Gives up one thing per call: cascades first, then samples from 4 to 2 to 1, and dpi only when
// nothing else is left. There is no lower limit here; ApplyResolution enforces the smallest screen
// side.
void QualityManager::DownResolution(float& dpi, int& msaa, bool& shadowCascaded) const {
    if (shadowCascaded)
        shadowCascaded = false;
    else if (msaa >= 2)
        msaa /= 2;
    else
        dpi /= 1.1f;
}

// Climbs in the reverse order: dpi, samples, cascades. Clamping to exactly the native dpi lets the
// next call move on to samples. At the top it changes nothing, which the caller uses to detect
// that no step up exists.
void QualityManager::UpResolution(float& dpi, int& msaa, bool& shadowCascaded) const {
    if (dpi < physicalDpi)
        dpi = std::min(dpi * 1.1f, physicalDpi);
    else if (msaa <= 3)
        msaa *= 2;
    else if (!shadowCascaded && settings.shadowCascadeEnabled)
        shadowCascaded = true;
}

void QualityManager::TryChangeResolution(float avgFrameTime, bool downOnly) {
    // 1.
    if (!(avgFrameTime > 0)) return;
    // 2.
    const double maxFps = refreshRate;
    // The average frame time is in milliseconds: 20 gives 50 frames per second.
    const double fps = 1000.0 / avgFrameTime;
    // 3.
    const Quality cur{saveData.urpDpi, saveData.msaa, saveData.shadowCascadeEnabled};
    Quality down = cur, up = cur;
    DownResolution(down.dpi, down.msaa, down.shadowCascadeEnabled);
    UpResolution(up.dpi, up.msaa, up.shadowCascadeEnabled);
    // With no step up left, "up" equals "cur" and would count staying twice in the draw.
    if (up == cur) downOnly = true;
    // 4.
    if (saveData.prevFps <= 0) saveData.prevFps = maxFps;
    // A record without a previous dpi starts from the current one, so dpi adds no difference to
    // the first comparison.
    if (saveData.prevUrpDpi <= 0) saveData.prevUrpDpi = cur.dpi;
    // 5.
    const double q = CalcDpiScore(cur.dpi, cur.msaa, cur.shadowCascadeEnabled);
    const double qPrev =
        CalcDpiScore(saveData.prevUrpDpi, saveData.prevMsaa, saveData.prevShadowCascadeEnabled);
    const double k = settings.fpsResoRatioUpdate;
    // A moving average of frames per second gained per point of score, normally negative. With k =
    // 0.2, an old value of -0.1 and a fall from 60 to 50 fps as the score rose from 300 to 330,
    // the sample is -0.333 and the result about -0.147. Without a rise there is no sample, which
    // also rules out dividing by zero, and the old value shrinks to -0.08.
    double learned = saveData.dFpsPerReso * (1 - k);
    if (q - qPrev > 0) learned += k * (fps - saveData.prevFps) / (q - qPrev);
    saveData.dFpsPerReso = learned;
    // Noise can make a sharper picture look faster. The cap keeps such a value out of the
    // predictions, while the record keeps it uncapped for further averaging.
    const double slope = std::min(saveData.dFpsPerReso, 0.0);
    // 6.
    const double fpsDown = fps + slope * (CalcDpiScore(down.dpi, down.msaa, down.shadowCascadeEnabled) - q);
    // With a slope of -0.1, 50 fps and a score rising from 300 to 330, the prediction is 47 fps.
    const double fpsUp = fps + slope * (CalcDpiScore(up.dpi, up.msaa, up.shadowCascadeEnabled) - q);
    // 7.
    const double power = settings.resoScorePower;
    // The power sets how decisive the draw is: scores of 0.8 and 0.4 weigh 2 to 1 at power 1 and 4
    // to 1 at power 2.
    const double wDown =
        std::pow(CalcResoScore(fpsDown, down.dpi, down.msaa, down.shadowCascadeEnabled, maxFps), power);
    const double wCur =
        std::pow(CalcResoScore(fps, cur.dpi, cur.msaa, cur.shadowCascadeEnabled, maxFps), power);
    const double wUp =
        std::pow(CalcResoScore(fpsUp, up.dpi, up.msaa, up.shadowCascadeEnabled, maxFps), power);
    const double total = wDown + wCur + (downOnly ? 0.0 : wUp);
    // 8.
    double t1, t2;
    // Weights of 1, 2 and 1 put the limits at 0.25 and 0.75. A total of zero or NaN fails this
    // test, and the allowed choices then get equal chances.
    if (total > 0) {
        t1 = wDown / total;
        t2 = (wDown + wCur) / total;
    } else if (downOnly) {
        t1 = 0.5;
        t2 = 1;
    } else {
        t1 = 1.0 / 3;
        t2 = 2.0 / 3;
    }
    // 9. Drawn from [0, 1), and a down-only evaluation never steps up: a draw of 1 against t2 = 1
    // would otherwise pick "up".
    const double r = draw ? draw() : std::uniform_real_distribution<double>(0.0, 1.0)(random);
    const Quality chosen = r < t1 ? down : (r < t2 || downOnly) ? cur : up;
    // 10.
    saveData.prevFps = fps;
    // The previous values describe the quality that produced the measured fps, not the one just
    // chosen. They are set before the apply because that call may save the record; a choice to
    // stay leaves them unsaved here.
    saveData.prevUrpDpi = cur.dpi;
    saveData.prevMsaa = cur.msaa;
    saveData.prevShadowCascadeEnabled = cur.shadowCascadeEnabled;
    // 11.
    TryApplyResolution(chosen.dpi, chosen.msaa, chosen.shadowCascadeEnabled, fps);
}

void QualityManager::TryApplyResolution(float newDpi, int newMsaa, bool newShadowCascadeEnabled, double fps) {
    // An unchanged quality must not switch the screen mode or write the record.
    if (newDpi == saveData.urpDpi && newMsaa == saveData.msaa &&
        newShadowCascadeEnabled == saveData.shadowCascadeEnabled)
        return;
    const float oldDpi = saveData.urpDpi;
    const int oldMsaa = saveData.msaa;
    const bool oldCascade = saveData.shadowCascadeEnabled;
    // Stores the dpi really reached, which can differ from the request, so the next step starts
    // from what is on screen.
    saveData.urpDpi = ApplyResolution(newDpi, newMsaa, newShadowCascadeEnabled);
    char text[160];
    std::snprintf(text, sizeof text,
                  "TryApplyResolution: fps=%.2f dpi: %g -> %g aa: %d -> %d shadow: %s -> %s", fps, oldDpi,
                  saveData.urpDpi, oldMsaa, newMsaa, oldCascade ? "True" : "False",
                  newShadowCascadeEnabled ? "True" : "False");
    engine::Log::Info(text);
    saveData.msaa = newMsaa;
    saveData.shadowCascadeEnabled = newShadowCascadeEnabled;
    if (save) save();
}

// Applies a quality to the screen and the render pipeline, and returns the effective dpi after the
// lower limit and the native cap.
float QualityManager::ApplyResolution(float dpi, int msaa, bool shadowCascadeEnabled) {
    // 1.
    const double diagonal =
        std::hypot(static_cast<double>(physicalWidth), static_cast<double>(physicalHeight));
    // The diagonal cancels out, leaving dpi over native dpi: 300 on a 400 dpi display gives 0.75.
    double scale = diagonal / physicalDpi * dpi / diagonal;
    double width = scale * physicalWidth;
    double height = scale * physicalHeight;
    // 2.
    const double shortSide = std::min(width, height);
    // Keeps the short side from falling below minVmin. On a 1080 x 1920 display a scale of 0.625
    // gives 675; with a minimum of 720 the scale becomes 0.667. The size test prevents a division
    // by zero.
    if (shortSide < settings.minVmin && std::min(physicalWidth, physicalHeight) > 0) {
        scale = static_cast<double>(settings.minVmin) / std::min(physicalWidth, physicalHeight);
        width = scale * physicalWidth;
        height = scale * physicalHeight;
    }
    // 3.
    const double longSide = std::max(width, height);
    if (settings.urpAssets.empty())
        throw std::runtime_error("解像度がありえない: " + std::to_string(longSide));
    // Looks for the smallest shadow map strictly larger than the long side. Among 1024, 2048 and
    // 4096, a side of 1440 picks 2048; a side of 5000 finds none, so the index stays -1 and the
    // largest map is used.
    int index = -1;
    for (size_t i = 0; i < settings.urpAssets.size(); ++i) {
        const int resolution = settings.urpAssets[i]->mainLightShadowmapResolution();
        if (resolution > longSide &&
            (index < 0 || resolution < settings.urpAssets[index]->mainLightShadowmapResolution()))
            index = static_cast<int>(i);
    }
    size_t chosen = 0;
    if (index >= 0) {
        chosen = static_cast<size_t>(index);
    } else {
        for (size_t i = 1; i < settings.urpAssets.size(); ++i)
            if (settings.urpAssets[i]->mainLightShadowmapResolution() >
                settings.urpAssets[chosen]->mainLightShadowmapResolution())
                chosen = i;
    }
    lastPresetIndex = index;
    const std::shared_ptr<engine::RenderPipelineAsset>& preset = settings.urpAssets[chosen];
    // 4.
    if (msaa != 1 && msaa != 2 && msaa != 4) msaa = 1;
    preset->SetMsaaSampleCount(msaa);
    preset->SetShadowCascadeCount(shadowCascadeEnabled ? 2 : 1);
    preset->SetShadowDistance(shadowDistanceOverride > 0 ? shadowDistanceOverride
                                                         : settings.GetShadowDistance(shadowCascadeEnabled));
    // 5.
    const double renderScale = std::min(scale, 1.0);
    const int renderWidth = RoundUp4(static_cast<int>(std::ceil(renderScale * physicalWidth)));
    const int renderHeight = RoundUp4(static_cast<int>(std::ceil(renderScale * physicalHeight)));
    // 6.
    engine::Log::Info("SetReso: " + std::to_string(renderWidth) + "x" + std::to_string(renderHeight) +
                      " physicalDpi=" + std::to_string(physicalDpi) + " settingDpi=" + std::to_string(dpi) +
                      " " + std::to_string(physicalWidth) + "x" + std::to_string(physicalHeight) +
                      " scale=" + std::to_string(renderScale) +
                      " shadow=" + std::to_string(preset->mainLightShadowmapResolution()) +
                      " msaa=" + std::to_string(msaa) + " index=" + std::to_string(index) +
                      " cascadeS=" + (shadowCascadeEnabled ? "True" : "False"));
    // 7.
    engine::Screen::SetResolution(renderWidth, renderHeight, true);
    // The reduction is already in the screen size, so a preset scale other than 1 would apply on
    // top of it.
    preset->SetRenderScale(1);
    engine::GraphicsSettings::SetRenderPipelineAsset(preset);
    // 8.
    return static_cast<float>(physicalDpi * renderScale);
}

// Zero or less acts as no override. The value is kept, so presets applied later use it too.
void QualityManager::SetShadowDistanceOverride(float value) {
    shadowDistanceOverride = value;
    UpdateShadowDistance();
}

void QualityManager::ClearShadowDistanceOverride() {
    shadowDistanceOverride = 0;
    UpdateShadowDistance();
}

// Changes the distance on the active preset alone, without choosing a resolution again. The
// recorded cascade state supplies the normal distance.
void QualityManager::UpdateShadowDistance() {
    const std::shared_ptr<engine::RenderPipelineAsset> active =
        engine::GraphicsSettings::renderPipelineAsset();
    active->SetShadowDistance(shadowDistanceOverride > 0
                                  ? shadowDistanceOverride
                                  : settings.GetShadowDistance(saveData.shadowCascadeEnabled));
    engine::GraphicsSettings::SetRenderPipelineAsset(active);
}

} // namespace Pelkin::HyperCasual
