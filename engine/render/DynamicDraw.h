// Geometry built on the CPU every frame (particles, line strips, the screen-space UI) handed to
// the renderer. A source registers with the RenderSystem; per frame the renderer asks it for
// world-space triangles once per camera and for screen-space triangles once after all cameras.
#pragma once

#include "engine/core/Color.h"
#include "engine/core/Math.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace engine {

class Camera;
class Texture2D;

enum class BlendMode : uint8_t {
    // Depth-tested and depth-written, drawn with the opaque geometry.
    Opaque,
    // Premultiplied-free alpha blending: src * a + dst * (1 - a); no depth write.
    Alpha,
    // src * a + dst; no depth write (sparks, glows).
    Additive,
};

struct DynamicVertex {
    Vector3 position{0.0f};
    Vector2 uv{0.0f};
    Color32 color{255, 255, 255, 255};
};

// Screen pixels with y measured from the bottom of the screen, as Input reports the mouse.
struct UIVertex {
    Vector2 position{0.0f};
    Vector2 uv{0.0f};
    Color32 color{255, 255, 255, 255};
};

// One submitted run of triangles. Indices are local to the batch's own vertices.
struct DynamicBatch {
    BlendMode blend = BlendMode::Alpha;
    std::shared_ptr<Texture2D> texture;
    // Transparent world batches are drawn far to near by this distance from the camera.
    float sortDistance = 0.0f;
    // Pixel rectangle (x, y from bottom-left, width, height) UI batches are clipped to; width 0 = none.
    Vector4 clipRect{0.0f};
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    uint32_t firstIndex = 0;
    uint32_t indexCount = 0;
};

// What one camera sees, and the triangles submitted for it. The vertices are copied at once,
// so a source may reuse its own buffers right after the call. Also usable without a renderer:
// tests build one from a camera and inspect Batches().
class DynamicDrawContext {
public:
    DynamicDrawContext() = default;
    // Takes the camera's matrices and pixel size; `camera` may be null for the screen pass.
    explicit DynamicDrawContext(const Camera* camera);
    void Reset(const Camera* camera);

    const Camera* camera() const { return camera_; }
    const Matrix4x4& View() const { return view_; }
    const Matrix4x4& Projection() const { return projection_; }
    const Matrix4x4& ViewProjection() const { return viewProjection_; }
    Vector3 CameraPosition() const { return cameraPosition_; }
    // World-space camera axes, for billboards facing the camera.
    Vector3 CameraRight() const { return cameraRight_; }
    Vector3 CameraUp() const { return cameraUp_; }
    Vector3 CameraForward() const { return cameraForward_; }
    // Pixel size of the screen the UI is laid out on (the camera's, or the screen's).
    int PixelWidth() const { return pixelWidth_; }
    int PixelHeight() const { return pixelHeight_; }

    // World-space triangles; `texture` null = white. sortDistance < 0 = distance of the batch's
    // vertex centroid from the camera.
    void DrawTriangles(const DynamicVertex* vertices, size_t vertexCount, const uint32_t* indices,
                       size_t indexCount, BlendMode blend, std::shared_ptr<Texture2D> texture = nullptr,
                       float sortDistance = -1.0f);
    // Screen-space triangles, alpha blended, drawn in submission order over the 3D image.
    void DrawUI(const UIVertex* vertices, size_t vertexCount, const uint32_t* indices, size_t indexCount,
                std::shared_ptr<Texture2D> texture = nullptr, const Vector4& clipRect = Vector4(0.0f));

    const std::vector<DynamicBatch>& Batches() const { return worldBatches_; }
    const std::vector<DynamicVertex>& Vertices() const { return worldVertices_; }
    const std::vector<uint32_t>& Indices() const { return worldIndices_; }
    const std::vector<DynamicBatch>& UIBatches() const { return uiBatches_; }
    const std::vector<UIVertex>& UIVertices() const { return uiVertices_; }
    const std::vector<uint32_t>& UIIndices() const { return uiIndices_; }
    // Keeps capacity, so a renderer reusing one context allocates nothing once warmed up.
    void Clear();

private:
    const Camera* camera_ = nullptr;
    Matrix4x4 view_{1.0f};
    Matrix4x4 projection_{1.0f};
    Matrix4x4 viewProjection_{1.0f};
    Vector3 cameraPosition_{0.0f};
    Vector3 cameraRight_{1, 0, 0};
    Vector3 cameraUp_{0, 1, 0};
    Vector3 cameraForward_{0, 0, 1};
    int pixelWidth_ = 0;
    int pixelHeight_ = 0;
    std::vector<DynamicBatch> worldBatches_;
    std::vector<DynamicVertex> worldVertices_;
    std::vector<uint32_t> worldIndices_;
    std::vector<DynamicBatch> uiBatches_;
    std::vector<UIVertex> uiVertices_;
    std::vector<uint32_t> uiIndices_;
};

// Implemented by particle systems, line renderers and the UI canvas; registered with
// RenderSystem::AddDynamicSource and removed with RemoveDynamicSource before it dies.
class DynamicDrawSource {
public:
    virtual ~DynamicDrawSource() = default;
    // Once per camera per frame (only cameras whose culling mask has `Layer()` when >= 0).
    virtual void DrawWorld(DynamicDrawContext& /*context*/) {}
    // Once per frame after all cameras; context.camera() is null, pixel size is the screen's.
    virtual void DrawScreen(DynamicDrawContext& /*context*/) {}
    // Screen sources are called in ascending order (UI canvases by sort order).
    virtual int SortOrder() const { return 0; }
    // Layer of the owning object for camera culling masks; -1 = drawn by every camera.
    virtual int Layer() const { return -1; }
};

} // namespace engine
