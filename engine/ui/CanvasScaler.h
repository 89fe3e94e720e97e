// How many screen pixels a canvas unit covers: constant, or scaled so that a reference
// resolution (1080 x 1920 for the game's portrait layouts) matches the screen's width, height or
// a blend of the two.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {

template <class T>
class TypeBuilder;

enum class CanvasScaleMode : uint8_t { ConstantPixelSize, ScaleWithScreenSize };
enum class ScreenMatchMode : uint8_t { MatchWidthOrHeight, Expand, Shrink };

class CanvasScaler final : public Component {
public:
    CanvasScaleMode uiScaleMode = CanvasScaleMode::ScaleWithScreenSize;
    Vector2 referenceResolution{1080.0f, 1920.0f};
    ScreenMatchMode screenMatchMode = ScreenMatchMode::MatchWidthOrHeight;
    // 0 matches the width, 1 the height; blended in log space between.
    float matchWidthOrHeight = 0.0f;
    // Pixels per unit in ConstantPixelSize mode.
    float scaleFactor = 1.0f;
    static void Reflect(TypeBuilder<CanvasScaler>& t);

    // The scale for a screen of this many pixels.
    float ScaleFor(const Vector2& screenPixels) const;
};

} // namespace engine
