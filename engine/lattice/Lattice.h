// Free-form deformation: a grid of nx × ny × nz handles spanning the unit box of the lattice's own
// transform; displacing handles bends every mesh bound to the lattice. Dented props use it.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Math.h"

#include <memory>
#include <vector>

namespace engine {

class Mesh;
class MeshFilter;
template <class T>
class TypeBuilder;

class Lattice : public Component {
public:
    struct Coordinate {
        int x = 0;
        int y = 0;
        int z = 0;
    };

    int CountX() const { return nx; }
    int CountY() const { return ny; }
    int CountZ() const { return nz; }
    // Every handle, x outermost, then y, z innermost.
    const std::vector<Coordinate>& Handles();
    // Local rest position of a handle in the unit box.
    Vector3 RestPosition(const Coordinate& c) const;
    Vector3 GetHandleOffset(const Coordinate& c);
    Vector3 GetHandleWorldPosition(const Coordinate& c);
    // Stored as the offset that puts the handle there.
    void SetHandleWorldPosition(const Coordinate& c, const Vector3& world);
    void SetHandleOffset(const Coordinate& c, const Vector3& offset);
    // Where a point in the lattice's local space goes under the current offsets.
    Vector3 Deform(const Vector3& local);
    // Rebuilds the bound meshes now rather than at the end of the frame.
    void Apply();

    // At least 2 each.
    int nx = 2;
    int ny = 2;
    int nz = 2;
    // Meshes bent by this lattice; each gets its own copy of its mesh.
    std::vector<Handle<MeshFilter>> targets;

    Lattice() = default;
    // A copy takes the grid, its offsets and the targets; it binds meshes of its own on first use.
    Lattice(const Lattice& other);

    static void Reflect(TypeBuilder<Lattice>& t);

    void Awake() override;
    void Start() override;
    void LateUpdate() override;

private:
    struct Binding {
        Handle<MeshFilter> filter;
        std::shared_ptr<Mesh> mesh;
        // The mesh as it was bound, in its own local space.
        std::vector<Vector3> rest;
        // Reused for every rebuild.
        std::vector<Vector3> bent;
    };

    void EnsureGrid();
    size_t IndexOf(const Coordinate& c) const;
    void Bind();

    std::vector<Vector3> offsets;
    std::vector<Coordinate> handles;
    std::vector<Binding> bindings;
    // Offsets changed since the meshes were last rebuilt.
    bool dirty = false;
    bool bound = false;
};

} // namespace engine
