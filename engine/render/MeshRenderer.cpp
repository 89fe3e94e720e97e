/*
 * Keeps one list of enabled mesh renderers for the whole process and works out each renderer's
 * world box on demand. OnEnable appends the renderer and stores its slot; OnDisable and OnDestroy
 * both go through Unregister, which hands that slot to the last entry. bounds() takes the mesh
 * from the MeshFilter on the same object and reuses its cached box until the mesh or either
 * version number changes.
 */
#include "engine/render/MeshRenderer.h"

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/data/Reflection.h"
#include "engine/render/MeshFilter.h"

namespace engine {

namespace {
std::vector<MeshRenderer*>& Registry() {
    static std::vector<MeshRenderer*> all;
    return all;
}
} // namespace

// Copies the Renderer base alone, so the copy starts with index -1 and no cached box and registers
// itself when it is enabled.
MeshRenderer::MeshRenderer(const MeshRenderer& other) : Renderer(other) {}

const std::vector<MeshRenderer*>& MeshRenderer::All() {
    return Registry();
}

void MeshRenderer::OnEnable() {
    if (registryIndex_ >= 0) return;
    registryIndex_ = static_cast<int>(Registry().size());
    Registry().push_back(this);
}

void MeshRenderer::OnDisable() {
    Unregister();
}

void MeshRenderer::OnDestroy() {
    Unregister();
}

void MeshRenderer::Unregister() {
    if (registryIndex_ < 0) return;
    auto& all = Registry();
    // Swap-remove keeps the list contiguous without shifting.
    MeshRenderer* last = all.back();
    all[registryIndex_] = last;
    last->registryIndex_ = registryIndex_;
    all.pop_back();
    // Must come last: when this renderer is itself the last entry, the lines above write its old
    // index back.
    registryIndex_ = -1;
}

Bounds MeshRenderer::bounds() const {
    const Transform* t = transform();
    const MeshFilter* filter = GetComponent<MeshFilter>();
    const Mesh* mesh = filter ? filter->sharedMesh().get() : nullptr;
    if (!mesh) return Bounds(t->Position(), Vector3(0.0f));
    if (boundsMesh_ == mesh && boundsMeshVersion_ == mesh->Version() &&
        boundsTransformVersion_ == t->Version())
        return worldBounds_;
    // Transformed box of the local bounds: centre moves, extents are the absolute matrix applied.
    const Matrix4x4& m = t->LocalToWorldMatrix();
    const Bounds& local = mesh->bounds();
    const Vector3 center = Vector3(m * Vector4(local.center, 1.0f));
    Vector3 extents(0.0f);
    // A quarter turn about z takes extents (2, 1, 0) to (1, 2, 0); without the absolute values,
    // negative matrix entries would shrink the box.
    for (int axis = 0; axis < 3; ++axis)
        extents[axis] = std::abs(m[0][axis]) * local.extents.x + std::abs(m[1][axis]) * local.extents.y +
                        std::abs(m[2][axis]) * local.extents.z;
    worldBounds_.center = center;
    worldBounds_.extents = extents;
    boundsMesh_ = mesh;
    boundsMeshVersion_ = mesh->Version();
    boundsTransformVersion_ = t->Version();
    return worldBounds_;
}

void MeshRenderer::Reflect(TypeBuilder<MeshRenderer>& t) {
    t.Base<Renderer>();
}

} // namespace engine
