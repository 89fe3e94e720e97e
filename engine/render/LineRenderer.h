// A polyline drawn as a camera-facing strip with a width tapering from start to end and a colour
// blended along it: the slash system's drag line and the lightning bolts.
#pragma once

#include "engine/core/Color.h"
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/render/DynamicDraw.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace engine {

class Texture2D;
template <class T>
class TypeBuilder;

class LineRenderer final : public Component, public DynamicDrawSource {
public:
    LineRenderer() = default;
    LineRenderer(const LineRenderer& other);
    ~LineRenderer() override;

    int positionCount() const { return static_cast<int>(positions_.size()); }
    // New points start at the origin; existing ones are kept.
    void SetPositionCount(int count);
    // Room for `count` positions, so a line that grows to them later allocates nothing then.
    void ReservePositions(int count) { positions_.reserve(static_cast<size_t>(std::max(count, 0))); }
    // Logs and ignores an index outside the points.
    void SetPosition(int index, const Vector3& position);
    Vector3 GetPosition(int index) const;
    // Sets the count and every point.
    void SetPositions(const Vector3* positions, int count);
    void SetPositions(const std::vector<Vector3>& positions) {
        SetPositions(positions.data(), int(positions.size()));
    }
    int GetPositions(Vector3* out, int size) const;

    float startWidth = 1.0f;
    float endWidth = 1.0f;
    float widthMultiplier = 1.0f;
    Color startColor = Color::White;
    Color endColor = Color::White;
    // Points are world positions; otherwise local to this object's transform.
    bool useWorldSpace = true;
    BlendMode blend = BlendMode::Alpha;
    std::shared_ptr<Texture2D> texture;

    // Width at a normalised distance along the line.
    float WidthAt(float t) const { return (startWidth + (endWidth - startWidth) * t) * widthMultiplier; }

    static void Reflect(TypeBuilder<LineRenderer>& t);
    // Names the type for data files; idempotent.
    static void RegisterTypes();

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    void DrawWorld(DynamicDrawContext& context) override;
    int Layer() const override;

private:
    std::vector<Vector3> positions_;
    std::vector<Vector3> world_;
    std::vector<DynamicVertex> vertices_;
    std::vector<uint32_t> indices_;
    bool registered_ = false;
};

} // namespace engine
