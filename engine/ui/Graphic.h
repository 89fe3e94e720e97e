// Base of everything a canvas draws (images, texts): a colour, whether it takes pointer hits,
// and the quads it adds to the canvas mesh. UIMesh batches those quads by texture.
#pragma once

#include "engine/anim/AnimatedFloatProperty.h"
#include "engine/core/Color.h"
#include "engine/core/Component.h"
#include "engine/render/DynamicDraw.h"
#include "engine/ui/RectTransform.h"

#include <memory>
#include <vector>

namespace engine {

class Texture2D;
class Canvas;
template <class T>
class TypeBuilder;

// Screen-space quads collected in draw order; consecutive quads with one texture share a batch.
class UIMesh {
public:
    void Begin(DynamicDrawContext* context);
    void AddQuad(const Vector2& min, const Vector2& max, const Vector2& uvMin, const Vector2& uvMax,
                 const Color32& color, const std::shared_ptr<Texture2D>& texture);
    // Hands the pending batch to the context.
    void Flush();
    size_t QuadCount() const { return quads_; }

private:
    DynamicDrawContext* context_ = nullptr;
    std::shared_ptr<Texture2D> texture_;
    std::vector<UIVertex> vertices_;
    std::vector<uint32_t> indices_;
    size_t quads_ = 0;
};

class Graphic : public Component, public IAnimatedFloatProperty {
public:
    Color color = Color::White;
    bool raycastTarget = true;
    // The state colour a button or toggle lays over this graphic; multiplied in when drawn.
    Color tintColor = Color::White;
    static void Reflect(TypeBuilder<Graphic>& t);

    // The colour drawn, before the canvas groups' alpha.
    Color DrawColor() const { return color * tintColor; }
    Canvas* canvas() const;
    Rect ScreenRect() const { return RectTransform::ScreenRectOf(gameObject()); }

    // Adds this graphic's quads; `alpha` is what the canvas groups above make of it.
    virtual void Populate(UIMesh& mesh, const UIAffine& toScreen, const Rect& local, float alpha) = 0;
    // Whether a pointer at this screen position hits it, given where the graphic lies.
    virtual bool HitTest(const Vector2& screenPosition, const Rect& screenRect) const {
        return screenRect.Contains(screenPosition);
    }

    // Animated as "color.r", "color.g", "color.b", "color.a".
    bool HasAnimatedFloat(std::string_view property) const override;
    void SetAnimatedFloat(std::string_view property, float value) override;
};

} // namespace engine
