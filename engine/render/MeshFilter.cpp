#include "engine/render/MeshFilter.h"

namespace engine {

void MeshFilter::SetSharedMesh(std::shared_ptr<Mesh> mesh) {
    mesh_ = std::move(mesh);
    instanced_ = false;
}

const std::shared_ptr<Mesh>& MeshFilter::mesh() {
    if (!instanced_) {
        mesh_ = mesh_ ? std::make_shared<Mesh>(*mesh_) : std::make_shared<Mesh>();
        instanced_ = true;
    }
    return mesh_;
}

} // namespace engine
