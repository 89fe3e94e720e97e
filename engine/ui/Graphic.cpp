/*
 * Collects UI quads into batches and gives graphics their animated colour channels. Begin starts a
 * mesh, AddQuad appends to the pending batch and draws it when the texture changes, and a final
 * Flush is needed to draw the last batch.
 */
#include "engine/ui/Graphic.h"

#include "engine/core/GameObject.h"
#include "engine/data/Reflection.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/Canvas.h"

namespace engine {

void UIMesh::Begin(DynamicDrawContext* context) {
    context_ = context;
    texture_.reset();
    vertices_.clear();
    indices_.clear();
    quads_ = 0;
}

void UIMesh::AddQuad(const Vector2& min, const Vector2& max, const Vector2& uvMin, const Vector2& uvMax,
                     const Color32& color, const std::shared_ptr<Texture2D>& texture) {
    // Invisible or empty quads are dropped before the texture check, so they neither split a batch
    // nor count.
    if (color.a == 0 || max.x <= min.x || max.y <= min.y) return;
    // Flushing before the new quad is stored keeps the draw order across textures.
    if (!vertices_.empty() && texture != texture_) Flush();
    texture_ = texture;
    const auto base = static_cast<uint32_t>(vertices_.size());
    vertices_.push_back({{min.x, min.y}, {uvMin.x, uvMin.y}, color});
    vertices_.push_back({{max.x, min.y}, {uvMax.x, uvMin.y}, color});
    vertices_.push_back({{max.x, max.y}, {uvMax.x, uvMax.y}, color});
    vertices_.push_back({{min.x, max.y}, {uvMin.x, uvMax.y}, color});
    // Two triangles share the diagonal; a second quad in the batch has base 4 and gets 4, 5, 6, 4,
    // 6, 7.
    for (uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) indices_.push_back(base + k);
    ++quads_;
}

void UIMesh::Flush() {
    if (context_ && !vertices_.empty())
        context_->DrawUI(vertices_.data(), vertices_.size(), indices_.data(), indices_.size(), texture_);
    // quads_ is left alone, so QuadCount covers everything since Begin.
    vertices_.clear();
    indices_.clear();
}

Canvas* Graphic::canvas() const {
    return GetComponentInParent<Canvas>(true);
}

bool Graphic::HasAnimatedFloat(std::string_view property) const {
    return property == "color.r" || property == "color.g" || property == "color.b" || property == "color.a";
}

void Graphic::SetAnimatedFloat(std::string_view property, float value) {
    if (property == "color.r")
        color.r = value;
    else if (property == "color.g")
        color.g = value;
    else if (property == "color.b")
        color.b = value;
    else if (property == "color.a")
        color.a = value;
}

void Graphic::Reflect(TypeBuilder<Graphic>& t) {
    t.Field("color", &Graphic::color).Field("raycastTarget", &Graphic::raycastTarget);
}

} // namespace engine
