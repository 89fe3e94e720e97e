/*
 * Turns a list of points into a triangle strip rebuilt at each draw to face the camera. OnEnable
 * registers the line with RenderSystem, and DrawWorld then takes positions_ through world_ into
 * vertices_ and indices_ and hands those to the draw context. The last three are scratch buffers,
 * kept as members so their storage is reused between draws.
 */
#include "engine/render/LineRenderer.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/render/RenderSystem.h"

#include <algorithm>

namespace engine {

// registered_ and the scratch buffers are left at their defaults. A copied true flag would make
// the copy's OnEnable return early, and it would never be registered.
LineRenderer::LineRenderer(const LineRenderer& other)
    : Component(other), DynamicDrawSource(other), startWidth(other.startWidth), endWidth(other.endWidth),
      widthMultiplier(other.widthMultiplier), startColor(other.startColor), endColor(other.endColor),
      useWorldSpace(other.useWorldSpace), blend(other.blend), texture(other.texture),
      positions_(other.positions_) {}

// Covers a line destroyed while still enabled, whose pointer would otherwise stay with
// RenderSystem.
LineRenderer::~LineRenderer() {
    if (registered_) RenderSystem::RemoveDynamicSource(this);
}

void LineRenderer::SetPositionCount(int count) {
    positions_.resize(static_cast<size_t>(std::max(count, 0)), Vector3(0.0f));
}

void LineRenderer::SetPosition(int index, const Vector3& position) {
    if (index < 0 || index >= positionCount()) {
        Log::Error("LineRenderer: position " + std::to_string(index) + " is outside its " +
                   std::to_string(positionCount()) + " points");
        return;
    }
    positions_[index] = position;
}

Vector3 LineRenderer::GetPosition(int index) const {
    if (index < 0 || index >= positionCount()) return Vector3(0.0f);
    return positions_[index];
}

// With a null pointer only the count changes. The copy uses positions_.size() because a negative
// count has become 0 there.
void LineRenderer::SetPositions(const Vector3* positions, int count) {
    SetPositionCount(count);
    if (positions) std::copy_n(positions, positions_.size(), positions_.begin());
}

// Writes at most `size` points and returns how many were written.
int LineRenderer::GetPositions(Vector3* out, int size) const {
    const int n = std::min(size, positionCount());
    if (n <= 0 || !out) return 0;
    std::copy_n(positions_.begin(), n, out);
    return n;
}

void LineRenderer::OnEnable() {
    if (registered_) return;
    RenderSystem::AddDynamicSource(this);
    registered_ = true;
}

void LineRenderer::OnDisable() {
    if (!registered_) return;
    RenderSystem::RemoveDynamicSource(this);
    registered_ = false;
}

void LineRenderer::OnDestroy() {
    OnDisable();
}

int LineRenderer::Layer() const {
    return gameObject() ? gameObject()->Layer() : -1;
}

// Each point gets two vertices, spread across the line and across the view direction, so the
// strip shows its full width from wherever the camera looks.
void LineRenderer::DrawWorld(DynamicDrawContext& context) {
    const size_t n = positions_.size();
    // Two points are the least that form a segment, and they also keep the n - 1 divisor below
    // above zero.
    if (n < 2 || !gameObject() || !gameObject()->ActiveInHierarchy()) return;
    world_.resize(n);
    for (size_t i = 0; i < n; ++i)
        world_[i] = useWorldSpace ? positions_[i] : transform()->TransformPoint(positions_[i]);

    // The full length has to be known before any point's fraction of it can be worked out.
    float total = 0.0f;
    for (size_t i = 1; i < n; ++i) total += Vec3::Distance(world_[i - 1], world_[i]);

    vertices_.clear();
    indices_.clear();
    float run = 0.0f;
    Vector3 lastSide = context.CameraUp();
    for (size_t i = 0; i < n; ++i) {
        if (i > 0) run += Vec3::Distance(world_[i - 1], world_[i]);
        // Points at distances 0, 1 and 4 get t = 0, 0.25 and 1. If all points coincide, the index
        // is used instead: three points get 0, 0.5 and 1.
        const float t = total > 0.0f ? run / total : float(i) / float(n - 1);
        // Inner points take the direction between their two neighbours, which turns the strip
        // smoothly at a corner; the end points use their single segment.
        const Vector3 tangent = world_[std::min(i + 1, n - 1)] - world_[i > 0 ? i - 1 : 0];
        Vector3 toCamera = context.CameraPosition() - world_[i];
        // With the camera on the point there is no direction to it, so the reversed view direction
        // stands in.
        if (Vec3::SqrMagnitude(toCamera) < 1e-12f) toCamera = -context.CameraForward();
        Vector3 side = Vec3::Cross(tangent, toCamera);
        // A point on top of its neighbour, or a line pointing at the camera, keeps the last side.
        side = Vec3::SqrMagnitude(side) > 1e-12f ? Vec3::Normalized(side) : lastSide;
        lastSide = side;
        const float half = WidthAt(t) * 0.5f;
        const Color32 color(Color::Lerp(startColor, endColor, t));
        vertices_.push_back({world_[i] - side * half, {t, 0.0f}, color});
        vertices_.push_back({world_[i] + side * half, {t, 1.0f}, color});
        if (i + 1 < n) {
            // Point i owns vertices 2i and 2i + 1, so the segment after point 1 uses triangles 2,
            // 4, 5 and 2, 5, 3.
            const auto b = static_cast<uint32_t>(i * 2);
            for (uint32_t k : {b, b + 2, b + 3, b, b + 3, b + 1}) indices_.push_back(k);
        }
    }
    context.DrawTriangles(vertices_.data(), vertices_.size(), indices_.data(), indices_.size(), blend,
                          texture);
}

} // namespace engine

#include "engine/data/Reflection.h"

namespace engine {

// The texture is not bound here, so it is not set through these fields.
void LineRenderer::Reflect(TypeBuilder<LineRenderer>& t) {
    t.Field("positions", &LineRenderer::positions_)
        .Field("startWidth", &LineRenderer::startWidth, NOT_NEGATIVE)
        .Field("endWidth", &LineRenderer::endWidth, NOT_NEGATIVE)
        .Field("widthMultiplier", &LineRenderer::widthMultiplier, NOT_NEGATIVE)
        .Field("startColor", &LineRenderer::startColor)
        .Field("endColor", &LineRenderer::endColor)
        .Field("useWorldSpace", &LineRenderer::useWorldSpace)
        .Field("blend", &LineRenderer::blend);
}

void LineRenderer::RegisterTypes() {
    RegisterEnum<BlendMode>(
        "BlendMode",
        {{"Opaque", BlendMode::Opaque}, {"Alpha", BlendMode::Alpha}, {"Additive", BlendMode::Additive}});
    RegisterType<LineRenderer>("LineRenderer");
}

} // namespace engine
