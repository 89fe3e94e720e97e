/*
 * Bends meshes by moving the handles of a grid laid over the lattice's unit box. Handle setters
 * only store an offset and mark the lattice dirty; LateUpdate then calls Apply, which rebuilds
 * every bound mesh. Bind takes a snapshot of each target's vertices once, and each rebuild starts
 * from that snapshot, so dents never add up over frames. EnsureGrid runs before offsets are read
 * or written, because the grid sizes are public and may have changed.
 */
#include "engine/lattice/Lattice.h"

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/data/Reflection.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"

#include <algorithm>
#include <cmath>

namespace engine {

// bindings and bound keep their defaults, so the copy never writes to the source's meshes. It
// starts dirty when there are offsets to show, even if the source had already applied them.
Lattice::Lattice(const Lattice& other)
    : Component(other), nx(other.nx), ny(other.ny), nz(other.nz), targets(other.targets),
      offsets(other.offsets), handles(other.handles), dirty(!other.offsets.empty()) {}

void Lattice::Awake() {
    EnsureGrid();
}

// The targets' meshes are copied as the level starts, so the first dent mid-level copies none.
void Lattice::Start() {
    if (!bound) Bind();
}

// Each axis needs two handles, since RestPosition divides by the count minus one and Deform needs
// a cell to work in. When the handle count no longer matches, all offsets start again at zero.
void Lattice::EnsureGrid() {
    nx = std::max(nx, 2);
    ny = std::max(ny, 2);
    nz = std::max(nz, 2);
    const size_t count = static_cast<size_t>(nx) * static_cast<size_t>(ny) * static_cast<size_t>(nz);
    if (offsets.size() == count) return;
    offsets.assign(count, Vector3(0.0f));
    handles.clear();
    handles.reserve(count);
    // Same order as IndexOf, so handles[i] and offsets[i] belong to the same handle.
    for (int x = 0; x < nx; ++x)
        for (int y = 0; y < ny; ++y)
            for (int z = 0; z < nz; ++z) handles.push_back({x, y, z});
}

// Coordinates outside the grid fall on the nearest handle. In a 3 × 3 × 3 grid, (1, 2, 0) gives (1
// * 3 + 2) * 3 + 0 = 15.
size_t Lattice::IndexOf(const Coordinate& c) const {
    const int x = std::clamp(c.x, 0, nx - 1);
    const int y = std::clamp(c.y, 0, ny - 1);
    const int z = std::clamp(c.z, 0, nz - 1);
    return (static_cast<size_t>(x) * static_cast<size_t>(ny) + static_cast<size_t>(y)) *
               static_cast<size_t>(nz) +
           static_cast<size_t>(z);
}

const std::vector<Lattice::Coordinate>& Lattice::Handles() {
    EnsureGrid();
    return handles;
}

// With three handles on an axis they rest at -0.5, 0 and 0.5.
Vector3 Lattice::RestPosition(const Coordinate& c) const {
    return Vector3(static_cast<float>(c.x) / static_cast<float>(nx - 1) - 0.5f,
                   static_cast<float>(c.y) / static_cast<float>(ny - 1) - 0.5f,
                   static_cast<float>(c.z) / static_cast<float>(nz - 1) - 0.5f);
}

Vector3 Lattice::GetHandleOffset(const Coordinate& c) {
    EnsureGrid();
    return offsets[IndexOf(c)];
}

Vector3 Lattice::GetHandleWorldPosition(const Coordinate& c) {
    EnsureGrid();
    return transform()->TransformPoint(RestPosition(c) + offsets[IndexOf(c)]);
}

void Lattice::SetHandleWorldPosition(const Coordinate& c, const Vector3& world) {
    SetHandleOffset(c, transform()->InverseTransformPoint(world) - RestPosition(c));
}

void Lattice::SetHandleOffset(const Coordinate& c, const Vector3& offset) {
    EnsureGrid();
    offsets[IndexOf(c)] = offset;
    // Leaves the rebuild to LateUpdate, so moving many handles in one frame costs one rebuild.
    dirty = true;
}

// Blends the offsets of the eight handles around the point, weighted by how near it is to each
// (trilinear interpolation).
Vector3 Lattice::Deform(const Vector3& local) {
    EnsureGrid();
    // Grid coordinates; points outside the box follow its nearest face.
    const float gx = std::clamp(local.x + 0.5f, 0.0f, 1.0f) * static_cast<float>(nx - 1);
    const float gy = std::clamp(local.y + 0.5f, 0.0f, 1.0f) * static_cast<float>(ny - 1);
    const float gz = std::clamp(local.z + 0.5f, 0.0f, 1.0f) * static_cast<float>(nz - 1);
    // The cell's lower corner stops at n - 2 so that its upper corner exists. With nx = 3, x =
    // 0.25 gives gx = 1.5, cell 1, fraction 0.5; the far face x = 0.5 gives gx = 2, cell 1,
    // fraction 1.
    const int x0 = std::min(static_cast<int>(gx), nx - 2);
    const int y0 = std::min(static_cast<int>(gy), ny - 2);
    const int z0 = std::min(static_cast<int>(gz), nz - 2);
    const float fx = gx - static_cast<float>(x0);
    const float fy = gy - static_cast<float>(y0);
    const float fz = gz - static_cast<float>(z0);
    Vector3 offset(0.0f);
    for (int i = 0; i < 8; ++i) {
        // The bits of i pick the corner: i = 5 is the one with dx = 1, dy = 0, dz = 1. The eight
        // weights add up to 1.
        const int dx = i & 1, dy = (i >> 1) & 1, dz = (i >> 2) & 1;
        const float w = (dx ? fx : 1 - fx) * (dy ? fy : 1 - fy) * (dz ? fz : 1 - fz);
        if (w != 0.0f) offset += w * offsets[IndexOf({x0 + dx, y0 + dy, z0 + dz})];
    }
    return local + offset;
}

// Nothing resets bound, so targets changed after this are not picked up. Empty handles and filters
// without a mesh are left out.
void Lattice::Bind() {
    bound = true;
    bindings.clear();
    bindings.reserve(targets.size());
    for (const auto& handle : targets) {
        MeshFilter* filter = handle.Get();
        if (!filter || !filter->sharedMesh()) continue;
        Binding binding;
        binding.filter.Reset(filter);
        binding.mesh = filter->mesh();
        binding.rest = binding.mesh->vertices();
        binding.bent.resize(binding.rest.size());
        bindings.push_back(std::move(binding));
    }
}

void Lattice::Apply() {
    if (!bound) Bind();
    dirty = false;
    Transform* own = transform();
    for (Binding& binding : bindings) {
        MeshFilter* filter = binding.filter.Get();
        // The filter may have gone since Bind.
        if (!filter) continue;
        Transform* meshTransform = filter->transform();
        for (size_t i = 0; i < binding.rest.size(); ++i) {
            // Takes the vertex from mesh space through world space into the lattice's space, bends
            // it there and brings it back. Both transforms are read as they are now, so moving a
            // target against its lattice shows only at the next rebuild.
            const Vector3 local = own->InverseTransformPoint(meshTransform->TransformPoint(binding.rest[i]));
            binding.bent[i] = meshTransform->InverseTransformPoint(own->TransformPoint(Deform(local)));
        }
        binding.mesh->AssignVertices(binding.bent);
        binding.mesh->RecalculateNormals();
    }
}

void Lattice::LateUpdate() {
    if (dirty) Apply();
}

void Lattice::Reflect(TypeBuilder<Lattice>& t) {
    t.Field("nx", &Lattice::nx)
        .Field("ny", &Lattice::ny)
        .Field("nz", &Lattice::nz)
        .Field("targets", &Lattice::targets);
}

} // namespace engine
