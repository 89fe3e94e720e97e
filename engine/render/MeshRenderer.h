// Draws the mesh of the object's MeshFilter with one material per sub-mesh. Enabled mesh
// renderers are kept in a contiguous list the RenderSystem walks every frame.
#pragma once

#include "engine/render/Renderer.h"

#include <vector>

namespace engine {

class MeshFilter;

class MeshRenderer final : public Renderer {
public:
    MeshRenderer() = default;
    MeshRenderer(const MeshRenderer& other);

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    // World bounds of the filter's mesh; empty at the object's position without a mesh.
    Bounds bounds() const override;

    // Renderer side: every enabled mesh renderer.
    static const std::vector<MeshRenderer*>& All();

    static void Reflect(TypeBuilder<MeshRenderer>& t);

private:
    void Unregister();

    int registryIndex_ = -1;
    mutable uint32_t boundsTransformVersion_ = 0;
    mutable uint32_t boundsMeshVersion_ = 0;
    mutable const void* boundsMesh_ = nullptr;
    mutable Bounds worldBounds_;
};

} // namespace engine
