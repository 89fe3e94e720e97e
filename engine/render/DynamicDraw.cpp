/*
 * Collects the triangles that sources submit for one camera or for the screen pass. Reset()
 * empties the lists and takes over the view; DrawTriangles() and DrawUI() then append to two
 * separate sets of vertex, index and batch lists. A batch only records offsets into the shared
 * lists, so nothing may be removed from them singly, and Clear() empties them together.
 */
#include "engine/render/DynamicDraw.h"

#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/Screen.h"

namespace engine {

DynamicDrawContext::DynamicDrawContext(const Camera* camera) {
    Reset(camera);
}

void DynamicDrawContext::Reset(const Camera* camera) {
    Clear();
    camera_ = camera;
    if (!camera) {
        // Without a camera the matrices are identity and the size is the whole screen's.
        view_ = projection_ = viewProjection_ = Matrix4x4(1.0f);
        pixelWidth_ = Screen::width();
        pixelHeight_ = Screen::height();
        return;
    }
    view_ = camera->worldToCameraMatrix();
    projection_ = camera->projectionMatrix();
    viewProjection_ = projection_ * view_;
    const Transform* t = camera->transform();
    cameraPosition_ = t->Position();
    cameraRight_ = t->Right();
    cameraUp_ = t->Up();
    cameraForward_ = t->Forward();
    pixelWidth_ = camera->pixelWidth();
    pixelHeight_ = camera->pixelHeight();
}

void DynamicDrawContext::DrawTriangles(const DynamicVertex* vertices, size_t vertexCount,
                                       const uint32_t* indices, size_t indexCount, BlendMode blend,
                                       std::shared_ptr<Texture2D> texture, float sortDistance) {
    if (!vertices || !indices || vertexCount == 0 || indexCount < 3) return;
    DynamicBatch batch;
    batch.blend = blend;
    batch.texture = std::move(texture);
    // The start offsets are read before anything is appended: after batches of 4 and 6 vertices,
    // the next one gets firstVertex 10.
    batch.firstVertex = static_cast<uint32_t>(worldVertices_.size());
    batch.vertexCount = static_cast<uint32_t>(vertexCount);
    batch.firstIndex = static_cast<uint32_t>(worldIndices_.size());
    // Out-of-range indices would read another batch's vertices; drop whole triangles that have one.
    for (size_t i = 0; i + 2 < indexCount; i += 3) {
        if (indices[i] >= vertexCount || indices[i + 1] >= vertexCount || indices[i + 2] >= vertexCount)
            continue;
        // Indices stay relative to the batch; the draw call adds firstVertex to them. Leftover
        // indices that do not fill a triangle are ignored.
        worldIndices_.push_back(indices[i]);
        worldIndices_.push_back(indices[i + 1]);
        worldIndices_.push_back(indices[i + 2]);
    }
    batch.indexCount = static_cast<uint32_t>(worldIndices_.size()) - batch.firstIndex;
    // Vertices are appended only after this test, so a batch whose triangles were all dropped
    // leaves no trace in the lists.
    if (batch.indexCount == 0) return;
    Vector3 centroid(0.0f);
    worldVertices_.insert(worldVertices_.end(), vertices, vertices + vertexCount);
    for (size_t i = 0; i < vertexCount; ++i) centroid += vertices[i].position;
    centroid /= float(vertexCount);
    // Vertices at x = 2 and x = 4 have their centroid at 3; with the camera at the origin the
    // batch sorts at distance 3. A distance of 0 counts as given by the caller.
    batch.sortDistance = sortDistance >= 0.0f ? sortDistance : Vec3::Distance(centroid, cameraPosition_);
    worldBatches_.push_back(std::move(batch));
}

void DynamicDrawContext::DrawUI(const UIVertex* vertices, size_t vertexCount, const uint32_t* indices,
                                size_t indexCount, std::shared_ptr<Texture2D> texture,
                                const Vector4& clipRect) {
    if (!vertices || !indices || vertexCount == 0 || indexCount < 3) return;
    DynamicBatch batch;
    batch.blend = BlendMode::Alpha;
    batch.texture = std::move(texture);
    batch.clipRect = clipRect;
    // Same scheme as DrawTriangles() on the UI lists. There is no sort distance, because the order
    // of the batches is the order of drawing.
    batch.firstVertex = static_cast<uint32_t>(uiVertices_.size());
    batch.vertexCount = static_cast<uint32_t>(vertexCount);
    batch.firstIndex = static_cast<uint32_t>(uiIndices_.size());
    for (size_t i = 0; i + 2 < indexCount; i += 3) {
        if (indices[i] >= vertexCount || indices[i + 1] >= vertexCount || indices[i + 2] >= vertexCount)
            continue;
        uiIndices_.push_back(indices[i]);
        uiIndices_.push_back(indices[i + 1]);
        uiIndices_.push_back(indices[i + 2]);
    }
    batch.indexCount = static_cast<uint32_t>(uiIndices_.size()) - batch.firstIndex;
    if (batch.indexCount == 0) return;
    uiVertices_.insert(uiVertices_.end(), vertices, vertices + vertexCount);
    uiBatches_.push_back(std::move(batch));
}

void DynamicDrawContext::Clear() {
    worldBatches_.clear();
    worldVertices_.clear();
    worldIndices_.clear();
    uiBatches_.clear();
    uiVertices_.clear();
    uiIndices_.clear();
}

} // namespace engine
