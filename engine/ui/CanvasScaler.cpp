/*
 * Works out how many pixels a canvas unit covers, either from a fixed factor or from the screen's
 * width and height ratios to a reference resolution.
 */
#include "engine/ui/CanvasScaler.h"

#include "engine/data/Reflection.h"

#include <algorithm>
#include <cmath>

namespace engine {

float CanvasScaler::ScaleFor(const Vector2& screen) const {
    // Zero or negative sizes also take the fixed factor, which keeps them out of the divisions and
    // logarithms below.
    if (uiScaleMode == CanvasScaleMode::ConstantPixelSize || referenceResolution.x <= 0.0f ||
        referenceResolution.y <= 0.0f || screen.x <= 0.0f || screen.y <= 0.0f)
        return scaleFactor > 0.0f ? scaleFactor : 1.0f;
    const float w = screen.x / referenceResolution.x;
    const float h = screen.y / referenceResolution.y;
    switch (screenMatchMode) {
    case ScreenMatchMode::Expand:
        return std::min(w, h);
    case ScreenMatchMode::Shrink:
        return std::max(w, h);
    case ScreenMatchMode::MatchWidthOrHeight:
        break;
    }
    const float match = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
    // With w = 2, h = 0.5 and match = 0.5 the logs 1 and -1 average to 0, giving scale 1; a linear
    // blend would give 1.25.
    const float logWeighted = std::log2(w) + (std::log2(h) - std::log2(w)) * match;
    return std::exp2(logWeighted);
}

void CanvasScaler::Reflect(TypeBuilder<CanvasScaler>& t) {
    t.Field("uiScaleMode", &CanvasScaler::uiScaleMode)
        .Field("referenceResolution", &CanvasScaler::referenceResolution)
        .Field("screenMatchMode", &CanvasScaler::screenMatchMode)
        .Field("matchWidthOrHeight", &CanvasScaler::matchWidthOrHeight)
        .Field("scaleFactor", &CanvasScaler::scaleFactor);
}

} // namespace engine
