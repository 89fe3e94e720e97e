// The root of a screen-space UI: lays its branch out over the whole screen (scaled by a
// CanvasScaler beside it) and draws its graphics over the 3D image in hierarchy order, later
// siblings on top. Canvases with a higher sorting order draw later.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/render/DynamicDraw.h"
#include "engine/ui/Graphic.h"

#include <vector>

namespace engine {

class Graphic;
template <class T>
class TypeBuilder;

enum class RenderMode : uint8_t { ScreenSpaceOverlay };

class Canvas final : public Component, public DynamicDrawSource {
public:
    Canvas() = default;
    Canvas(const Canvas& other);
    ~Canvas() override;

    RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
    int sortingOrder = 0;
    static void Reflect(TypeBuilder<Canvas>& t);

    // A canvas with no canvas above it; only root canvases draw (nested ones are part of theirs).
    bool isRootCanvas() const;
    Canvas* rootCanvas() const;
    // Screen pixels per canvas unit.
    float scaleFactor() const;
    // The screen the canvas covers.
    Vector2 PixelSize() const;
    // The canvas in its own units.
    Vector2 Size() const { return PixelSize() / scaleFactor(); }

    // One graphic in draw order with what the canvas groups above make of it.
    struct Item {
        Graphic* graphic = nullptr;
        UIAffine toScreen;
        Rect local;
        float alpha = 1.0f;
        bool blocksRaycasts = true;
    };
    // Every active, enabled graphic of this canvas's branch, back to front.
    void CollectGraphics(std::vector<Item>& out) const;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    void DrawScreen(DynamicDrawContext& context) override;
    int SortOrder() const override { return sortingOrder; }

private:
    void Unregister();

    std::vector<Item> items_;
    UIMesh mesh_;
    bool registered_ = false;
};

} // namespace engine
