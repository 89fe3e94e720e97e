/*
 * Computes where UI elements lie by walking up the parent chain and composing each level's
 * anchors, pivot and scale on the way back down. Layout does the work and yields a pair: a
 * rectangle relative to the element's pivot, and the transform that takes it to screen pixels. The
 * rectangle queries run it afresh on each call, so they reflect the current fields and hold no
 * cached state.
 */
#include "engine/ui/RectTransform.h"

#include "engine/core/GameObject.h"
#include "engine/data/Reflection.h"
#include "engine/render/Screen.h"
#include "engine/ui/Canvas.h"

namespace engine {

// Moves the lower-left corner and leaves the upper-right where it is, which is why both fields
// change. With pivot 0.5, size 100 and position 0, offsetMin is -50; setting -30 gives change 20,
// size 80 and position 10, so offsetMax stays 50.
void RectTransform::SetOffsetMin(const Vector2& value) {
    const Vector2 change = value - offsetMin();
    sizeDelta -= change;
    anchoredPosition += change * (Vector2(1.0f) - pivot);
}

void RectTransform::SetOffsetMax(const Vector2& value) {
    const Vector2 change = value - offsetMax();
    sizeDelta += change;
    // The pivot shifts by its share of the growth, which keeps offsetMin fixed.
    anchoredPosition += change * pivot;
}

void RectTransform::SetFill() {
    anchorMin = Vector2(0.0f);
    anchorMax = Vector2(1.0f);
    anchoredPosition = Vector2(0.0f);
    sizeDelta = Vector2(0.0f);
}

Rect RectTransform::rect() const {
    UIAffine m;
    Rect local;
    Layout(gameObject(), m, local);
    return local;
}

Rect RectTransform::ScreenRect() const {
    return ScreenRectOf(gameObject());
}

Rect RectTransform::ScreenRectOf(const GameObject* object) {
    UIAffine m;
    Rect local;
    Layout(object, m, local);
    return m.Apply(local);
}

void RectTransform::Layout(const GameObject* object, UIAffine& toScreen, Rect& local) {
    const Transform* t = object->transform();
    const Canvas* canvas = object->GetComponent<Canvas>();
    const Transform* parent = t->Parent();
    const RectTransform* rt = object->GetComponent<RectTransform>();

    // A root canvas covers the screen: its size in canvas units is the pixel size over the scale.
    if (canvas && canvas->isRootCanvas()) {
        // At 1920 pixels wide, scale 2 and pivot 0.5, the size is 960 units, local x is -480 and
        // the offset is 960, so the left edge maps to -480 * 2 + 960 = 0.
        const float scale = canvas->scaleFactor();
        const Vector2 pixels = canvas->PixelSize();
        const Vector2 size = pixels / scale;
        const Vector2 pivot = rt ? rt->pivot : Vector2(0.5f);
        local = {-size.x * pivot.x, -size.y * pivot.y, size.x, size.y};
        toScreen.scale = Vector2(scale);
        toScreen.offset = pixels * pivot;
        return;
    }
    // Without a parent this stays the identity, so one unit is one pixel.
    UIAffine parentToScreen;
    Rect parentRect;
    if (parent) {
        Layout(parent->gameObject(), parentToScreen, parentRect);
    } else {
        parentRect = {0.0f, 0.0f, float(Screen::width()), float(Screen::height())};
    }
    const Vector2 aMinIn = rt ? rt->anchorMin : Vector2(0.0f);
    const Vector2 aMaxIn = rt ? rt->anchorMax : Vector2(1.0f);
    const Vector2 pivot = rt ? rt->pivot : Vector2(0.5f);
    const Vector2 sizeDelta = rt ? rt->sizeDelta : Vector2(0.0f);
    const Vector2 anchored = rt ? rt->anchoredPosition : Vector2(0.0f);

    const Vector2 aMin = parentRect.min() + parentRect.size() * aMinIn;
    const Vector2 aMax = parentRect.min() + parentRect.size() * aMaxIn;
    // sizeDelta is added to the span between the anchors. Anchors 0 to 1 in an 800-wide parent
    // with sizeDelta -20 give 780; with both anchors equal the span is 0 and sizeDelta is the size
    // itself.
    const Vector2 size = aMax - aMin + sizeDelta;
    const Vector2 pivotPosition = aMin + (aMax - aMin) * pivot + anchored;
    local = {-size.x * pivot.x, -size.y * pivot.y, size.x, size.y};
    const Vector3 s = t->LocalScale();
    toScreen.scale = parentToScreen.scale * Vector2(s.x, s.y);
    // The pivot position is in parent units, so it goes through the parent's transform and not
    // this object's. As local has its origin at the pivot, the object's own scale then leaves the
    // pivot in place.
    toScreen.offset = parentToScreen.Apply(pivotPosition);
}

bool RectTransform::HasAnimatedFloat(std::string_view property) const {
    return property == "anchoredPosition.x" || property == "anchoredPosition.y" ||
           property == "sizeDelta.x" || property == "sizeDelta.y";
}

// Names other than those HasAnimatedFloat accepts are ignored; keep the two lists in step.
void RectTransform::SetAnimatedFloat(std::string_view property, float value) {
    if (property == "anchoredPosition.x")
        anchoredPosition.x = value;
    else if (property == "anchoredPosition.y")
        anchoredPosition.y = value;
    else if (property == "sizeDelta.x")
        sizeDelta.x = value;
    else if (property == "sizeDelta.y")
        sizeDelta.y = value;
}

void RectTransform::Reflect(TypeBuilder<RectTransform>& t) {
    t.Field("anchorMin", &RectTransform::anchorMin)
        .Field("anchorMax", &RectTransform::anchorMax)
        .Field("pivot", &RectTransform::pivot)
        .Field("anchoredPosition", &RectTransform::anchoredPosition)
        .Field("sizeDelta", &RectTransform::sizeDelta);
}

} // namespace engine
