#include "engine/render/MeshFilter.h"

#include "engine/data/Reflection.h"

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

void MeshFilter::Reflect(TypeBuilder<MeshFilter>& t) {
    // Left un-instanced, as SetSharedMesh leaves it: the first mesh() call copies it.
    t.Field("mesh", &MeshFilter::mesh_);
}

} // namespace engine
