// Triangle meshes: positions, normals, vertex colours, texture coordinates and 32-bit indices
// split into sub-meshes (one material each). Lives on the CPU; the renderer uploads it lazily
// and again after a change. An asset too: data files name mesh files and built-in shapes by path.
#pragma once

#include "engine/core/Color.h"
#include "engine/core/Geometry.h"
#include "engine/core/Math.h"
#include "engine/data/Asset.h"

#include <memory>
#include <span>
#include <string>
#include <vector>

namespace engine {

class Mesh : public Asset {
public:
    Mesh() = default;
    explicit Mesh(std::string name) : name_(std::move(name)) {}
    // Copies the data, not the GPU buffers nor the resource path.
    Mesh(const Mesh& other);
    Mesh& operator=(const Mesh&) = delete;
    ~Mesh() override;

    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }

    const std::vector<Vector3>& vertices() const { return vertices_; }
    void SetVertices(std::vector<Vector3> vertices);
    // The same, copied into the storage the mesh has, so a mesh rewritten often keeps it.
    void AssignVertices(std::span<const Vector3> vertices);
    const std::vector<Vector3>& normals() const { return normals_; }
    void SetNormals(std::vector<Vector3> normals);
    const std::vector<Color32>& colors() const { return colors_; }
    void SetColors(std::vector<Color32> colors);
    const std::vector<Vector2>& uv() const { return uv_; }
    void SetUV(std::vector<Vector2> uv);
    size_t vertexCount() const { return vertices_.size(); }

    int subMeshCount() const { return static_cast<int>(subMeshes_.size()); }
    void SetSubMeshCount(int count);
    // Triangle list indices of one sub-mesh; an index past the vertex count is refused.
    bool SetTriangles(std::vector<uint32_t> indices, int subMesh = 0);
    const std::vector<uint32_t>& GetTriangles(int subMesh = 0) const;
    size_t TriangleCount() const;

    // Area-weighted smooth normals from the triangles (shared vertices are smoothed).
    void RecalculateNormals();
    void RecalculateBounds();
    // Local bounds; recalculated by SetVertices.
    const Bounds& bounds() const { return bounds_; }
    void Clear();

    // Cube of size 1 centred on the origin, 24 vertices so every face is flat.
    static std::shared_ptr<Mesh> CreateCube(float size = 1.0f, const Color32& color = {255, 255, 255, 255});
    // Plane in x/z facing up.
    static std::shared_ptr<Mesh> CreatePlane(float width, float depth,
                                             const Color32& color = {255, 255, 255, 255});
    static std::shared_ptr<Mesh> CreateSphere(float radius = 0.5f, int segments = 24);
    // Capsule along y; `height` is the full length including both caps.
    static std::shared_ptr<Mesh> CreateCapsule(float radius = 0.5f, float height = 2.0f, int segments = 24);
    // One oval chain link lying in the y/z plane, long along z: `length` and `width` are its
    // outer size, `wire` the radius of its faceted wire, `segments` the steps of each bend.
    static std::shared_ptr<Mesh> CreateChainLink(float length = 0.56f, float width = 0.26f,
                                                 float wire = 0.05f, int segments = 4);

    // Bumped on every change; the renderer re-uploads when it differs from glVersion.
    uint32_t Version() const { return version_; }
    uint32_t glVao = 0;
    uint32_t glVbo = 0;
    uint32_t glIbo = 0;
    uint32_t glVersion = 0;
    // Context the names belong to; names from an older context are stale.
    uint32_t glEpoch = 0;

private:
    void Touch() { ++version_; }

    std::string name_;
    std::vector<Vector3> vertices_;
    std::vector<Vector3> normals_;
    std::vector<Color32> colors_;
    std::vector<Vector2> uv_;
    std::vector<std::vector<uint32_t>> subMeshes_{1};
    Bounds bounds_;
    uint32_t version_ = 1;
};

} // namespace engine
