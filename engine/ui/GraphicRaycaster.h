// The UI's raycaster: sits beside a Canvas and reports the canvas's graphics under a pointer,
// front first. Its hits come before those of scene-level raycasters.
#pragma once

#include "engine/ui/BaseRaycaster.h"
#include "engine/ui/Canvas.h"

#include <vector>

namespace engine {

template <class T>
class TypeBuilder;

class GraphicRaycaster final : public BaseRaycaster {
public:
    GraphicRaycaster() = default;
    GraphicRaycaster(const GraphicRaycaster& other)
        : BaseRaycaster(other), ignoreReversedGraphics(other.ignoreReversedGraphics) {}

    // Kept for data parity; UI elements never face away in a screen-space canvas.
    bool ignoreReversedGraphics = true;
    static void Reflect(TypeBuilder<GraphicRaycaster>& t);

    void Raycast(const PointerEventData& eventData, std::vector<RaycastResult>& resultAppendList) override;
    int sortOrderPriority() const override;
    int renderOrderPriority() const override;

private:
    std::vector<Canvas::Item> items_;
};

} // namespace engine
