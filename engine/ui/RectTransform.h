// The UI layout of an object, beside its Transform: anchors in the parent's rectangle, a pivot,
// a size and an offset, in canvas units. The Transform's local scale scales the element about
// its pivot (UI animations use it).
#pragma once

#include "engine/anim/AnimatedFloatProperty.h"
#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {

class GameObject;
class Canvas;
template <class T>
class TypeBuilder;

// x, y is the bottom-left corner.
struct Rect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    Vector2 min() const { return {x, y}; }
    Vector2 max() const { return {x + width, y + height}; }
    Vector2 size() const { return {width, height}; }
    Vector2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    // Edges count as inside on the low side only, so neighbouring rectangles never share a point.
    bool Contains(const Vector2& p) const {
        return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height;
    }
    static Rect MinMax(const Vector2& min, const Vector2& max) {
        return {min.x, min.y, max.x - min.x, max.y - min.y};
    }
};

// Canvas units to screen pixels: a scale and an offset (UI elements never rotate).
struct UIAffine {
    Vector2 scale{1.0f};
    Vector2 offset{0.0f};
    Vector2 Apply(const Vector2& p) const { return p * scale + offset; }
    Rect Apply(const Rect& r) const {
        const Vector2 a = Apply(r.min());
        const Vector2 b = Apply(r.max());
        return Rect::MinMax(glm::min(a, b), glm::max(a, b));
    }
};

class RectTransform final : public Component, public IAnimatedFloatProperty {
public:
    Vector2 anchorMin{0.5f, 0.5f};
    Vector2 anchorMax{0.5f, 0.5f};
    Vector2 pivot{0.5f, 0.5f};
    Vector2 anchoredPosition{0.0f, 0.0f};
    Vector2 sizeDelta{100.0f, 100.0f};
    static void Reflect(TypeBuilder<RectTransform>& t);

    // Lower-left and upper-right corners relative to their anchors.
    Vector2 offsetMin() const { return anchoredPosition - sizeDelta * pivot; }
    Vector2 offsetMax() const { return anchoredPosition + sizeDelta * (Vector2(1.0f) - pivot); }
    void SetOffsetMin(const Vector2& value);
    void SetOffsetMax(const Vector2& value);
    // Stretch to fill the parent (anchors 0..1, no offsets).
    void SetFill();

    // The rectangle in its own units, relative to the pivot.
    Rect rect() const;
    // Where the element lies on the screen, in pixels from the bottom-left.
    Rect ScreenRect() const;

    // Layout of any object under a canvas: an object without a RectTransform fills its parent;
    // outside any canvas the parent is the whole screen in pixels.
    static void Layout(const GameObject* object, UIAffine& toScreen, Rect& local);
    static Rect ScreenRectOf(const GameObject* object);

    // Animated as "anchoredPosition.x", "anchoredPosition.y", "sizeDelta.x", "sizeDelta.y".
    bool HasAnimatedFloat(std::string_view property) const override;
    void SetAnimatedFloat(std::string_view property, float value) override;
};

} // namespace engine
