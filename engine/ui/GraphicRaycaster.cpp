/*
 * Reports which of a canvas's graphics lie under a pointer, walking the collected items from last
 * drawn to first and appending a result for each hit.
 */
#include "engine/ui/GraphicRaycaster.h"

#include "engine/core/GameObject.h"
#include "engine/data/Reflection.h"

namespace engine {

int GraphicRaycaster::sortOrderPriority() const {
    const Canvas* canvas = GetComponent<Canvas>();
    // The canvas's sorting order doubles as the raycaster's priority, so hits on a higher canvas
    // win.
    return canvas ? canvas->sortingOrder : BaseRaycaster::sortOrderPriority();
}

// Overlay canvases draw after every camera, so their hits rank above any scene raycaster's.
int GraphicRaycaster::renderOrderPriority() const {
    return GetComponent<Canvas>() ? INT_MAX : BaseRaycaster::renderOrderPriority();
}

void GraphicRaycaster::Raycast(const PointerEventData& eventData,
                               std::vector<RaycastResult>& resultAppendList) {
    Canvas* canvas = GetComponent<Canvas>();
    if (!canvas || !canvas->IsActiveAndEnabled()) return;
    const Vector2 screen = canvas->PixelSize();
    const Vector2 p = eventData.position;
    // The far edges are excluded: on a canvas 1080 pixels wide, x = 1079.5 is inside and 1080 is
    // not.
    if (p.x < 0.0f || p.y < 0.0f || p.x >= screen.x || p.y >= screen.y) return;
    canvas->CollectGraphics(items_);
    // Front to back: the last drawn graphic is the first hit.
    for (size_t i = items_.size(); i-- > 0;) {
        const Canvas::Item& item = items_[i];
        if (!item.graphic->raycastTarget || !item.blocksRaycasts) continue;
        if (!item.graphic->HitTest(p, item.toScreen.Apply(item.local))) continue;
        RaycastResult r;
        r.gameObject = item.graphic->gameObject();
        r.module = this;
        r.distance = 0.0f;
        // Counts the hits already in the shared list, so when all else ties the earlier report
        // stays in front.
        r.index = float(resultAppendList.size());
        // The draw position serves as depth; a later-drawn item has a larger one, which
        // EventSystem's sort puts first.
        r.depth = static_cast<int>(i);
        r.sortingOrder = canvas->sortingOrder;
        r.screenPosition = p;
        resultAppendList.push_back(r);
    }
}

void GraphicRaycaster::Reflect(TypeBuilder<GraphicRaycaster>& t) {
    t.Field("ignoreReversedGraphics", &GraphicRaycaster::ignoreReversedGraphics);
}

} // namespace engine
