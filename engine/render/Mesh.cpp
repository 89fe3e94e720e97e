/*
 * Holds vertex streams and per-sub-mesh triangle lists on the CPU, and builds a few basic shapes
 * from them. Every method that changes this data ends in Touch(), except RecalculateBounds, which
 * the vertex setters call before their own Touch(). Vertices have to be set before triangles,
 * since SetTriangles checks each index against the current vertex count. The shape builders follow
 * that order too.
 */
#include "engine/render/Mesh.h"

#include "engine/core/Log.h"
#include "engine/render/GpuGarbage.h"

#include <algorithm>

namespace engine {

// The GL handles are not copied; otherwise both destructors would release the same objects.
Mesh::Mesh(const Mesh& other)
    : Asset(), name_(other.name_), vertices_(other.vertices_), normals_(other.normals_),
      colors_(other.colors_), uv_(other.uv_), subMeshes_(other.subMeshes_), bounds_(other.bounds_) {}

Mesh::~Mesh() {
    if (glVao || glVbo || glIbo) gpu::ReleaseMesh(glEpoch, glVao, glVbo, glIbo);
}

// Normals, colours and UVs are not resized, so the caller keeps their counts in step. After
// shrinking the vertices, set matching triangles before RecalculateNormals, which indexes without
// checks.
void Mesh::SetVertices(std::vector<Vector3> vertices) {
    vertices_ = std::move(vertices);
    RecalculateBounds();
    Touch();
}
// Copies into the existing storage, so a mesh updated repeatedly at the same size need not
// allocate, whereas SetVertices takes over the caller's vector.
void Mesh::AssignVertices(std::span<const Vector3> vertices) {
    vertices_.assign(vertices.begin(), vertices.end());
    RecalculateBounds();
    Touch();
}
void Mesh::SetNormals(std::vector<Vector3> normals) {
    normals_ = std::move(normals);
    Touch();
}
void Mesh::SetColors(std::vector<Color32> colors) {
    colors_ = std::move(colors);
    Touch();
}
void Mesh::SetUV(std::vector<Vector2> uv) {
    uv_ = std::move(uv);
    Touch();
}

// At least one sub-mesh always remains. Added ones start empty, and lowering the count discards
// the indices of those cut off.
void Mesh::SetSubMeshCount(int count) {
    subMeshes_.resize(std::max(count, 1));
    Touch();
}

// All checks come before the assignment, so a rejected list leaves the old triangles in place.
// With 24 vertices, indices 0 to 23 pass.
bool Mesh::SetTriangles(std::vector<uint32_t> indices, int subMesh) {
    if (subMesh < 0 || subMesh >= subMeshCount()) {
        Log::Error("Mesh.SetTriangles: sub-mesh " + std::to_string(subMesh) + " out of range in " + name_);
        return false;
    }
    if (indices.size() % 3 != 0) {
        Log::Error("Mesh.SetTriangles: index count is not a multiple of 3 in " + name_);
        return false;
    }
    for (uint32_t i : indices)
        if (i >= vertices_.size()) {
            Log::Error("Mesh.SetTriangles: index " + std::to_string(i) + " past the vertex count in " +
                       name_);
            return false;
        }
    subMeshes_[subMesh] = std::move(indices);
    Touch();
    return true;
}

// The static empty list gives an out-of-range request something valid to refer to.
const std::vector<uint32_t>& Mesh::GetTriangles(int subMesh) const {
    static const std::vector<uint32_t> none;
    return (subMesh >= 0 && subMesh < subMeshCount()) ? subMeshes_[subMesh] : none;
}

size_t Mesh::TriangleCount() const {
    size_t n = 0;
    for (const auto& s : subMeshes_) n += s.size() / 3;
    return n;
}

// Adds each triangle's face normal to its three corners, then normalises the sums. Vertices shared
// by triangles come out smooth, while unshared ones keep their face's direction.
void Mesh::RecalculateNormals() {
    // Summed in place: a mesh bent every frame keeps its normals' storage.
    std::vector<Vector3>& n = normals_;
    // The sums must start from zero, or the previous normals would leak into the new ones.
    n.assign(vertices_.size(), Vector3(0.0f));
    for (const auto& indices : subMeshes_)
        for (size_t i = 0; i + 2 < indices.size(); i += 3) {
            const uint32_t a = indices[i], b = indices[i + 1], c = indices[i + 2];
            // Unnormalised cross product: larger triangles weigh more.
            const Vector3 face = glm::cross(vertices_[b] - vertices_[a], vertices_[c] - vertices_[a]);
            n[a] += face;
            n[b] += face;
            n[c] += face;
        }
    for (Vector3& v : n) v = Vec3::Normalized(v);
    Touch();
}

void Mesh::RecalculateBounds() {
    if (vertices_.empty()) {
        bounds_ = Bounds();
        return;
    }
    // Starting from the first vertex rather than zero keeps the origin out of the box unless the
    // mesh reaches it.
    Vector3 lo = vertices_[0], hi = vertices_[0];
    for (const Vector3& v : vertices_) {
        lo = glm::min(lo, v);
        hi = glm::max(hi, v);
    }
    bounds_ = Bounds::FromMinMax(lo, hi);
}

// One empty sub-mesh stays, so SetTriangles with index 0 still works afterwards.
void Mesh::Clear() {
    vertices_.clear();
    normals_.clear();
    colors_.clear();
    uv_.clear();
    subMeshes_.assign(1, {});
    bounds_ = Bounds();
    Touch();
}

// Uses four vertices per face, 24 in all, because a corner shared by three faces needs three
// different normals.
std::shared_ptr<Mesh> Mesh::CreateCube(float size, const Color32& color) {
    auto mesh = std::make_shared<Mesh>("Cube");
    const float h = size * 0.5f;
    const Vector3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    std::vector<Vector3> v, n;
    std::vector<Vector2> uv;
    std::vector<uint32_t> idx;
    for (const Vector3& normal : normals) {
        // Two axes spanning the face, ordered so the winding is counter-clockwise seen from outside.
        const Vector3 u = std::abs(normal.y) > 0.5f ? Vector3(1, 0, 0) : Vector3(0, 1, 0);
        const Vector3 w = glm::cross(normal, u);
        const uint32_t base = static_cast<uint32_t>(v.size());
        const Vector2 corners[4] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const Vector2& c : corners) {
            // For the +x face and size 2, h is 1, u is +y and w is +z, so the first corner is (1,
            // -1, -1).
            v.push_back((normal + u * c.x + w * c.y) * h);
            n.push_back(normal);
            uv.push_back((c + Vector2(1.0f)) * 0.5f);
        }
        // u x w = normal, so (0,1,2) is counter-clockwise seen from outside.
        idx.insert(idx.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    // Read before the moves below, which leave v unspecified.
    const size_t count = v.size();
    mesh->SetVertices(std::move(v));
    mesh->SetNormals(std::move(n));
    mesh->SetUV(std::move(uv));
    mesh->SetColors(std::vector<Color32>(count, color));
    mesh->SetTriangles(std::move(idx));
    return mesh;
}

std::shared_ptr<Mesh> Mesh::CreatePlane(float width, float depth, const Color32& color) {
    auto mesh = std::make_shared<Mesh>("Plane");
    const float hw = width * 0.5f, hd = depth * 0.5f;
    mesh->SetVertices({{-hw, 0, -hd}, {hw, 0, -hd}, {hw, 0, hd}, {-hw, 0, hd}});
    mesh->SetNormals(std::vector<Vector3>(4, Vec3::Up));
    mesh->SetUV({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    mesh->SetColors(std::vector<Color32>(4, color));
    // This order is counter-clockwise seen from above, matching the upward normals.
    mesh->SetTriangles({0, 2, 1, 0, 3, 2});
    return mesh;
}

// Builds a grid of rings from the top pole to the bottom one. With 8 segments there are 4 bands,
// so 5 rows of 9 vertices make 45 vertices and 64 triangles.
std::shared_ptr<Mesh> Mesh::CreateSphere(float radius, int segments) {
    segments = std::max(segments, 4);
    auto mesh = std::make_shared<Mesh>("Sphere");
    const int rings = segments / 2;
    std::vector<Vector3> v, n;
    std::vector<Vector2> uv;
    std::vector<uint32_t> idx;
    for (int r = 0; r <= rings; ++r) {
        const float phi = Mathf::PI * float(r) / float(rings);
        // The last column repeats the first one's position with u = 1 instead of 0; without it the
        // final strip would run the texture backwards.
        for (int s = 0; s <= segments; ++s) {
            const float theta = 2.0f * Mathf::PI * float(s) / float(segments);
            const Vector3 d(std::sin(phi) * std::cos(theta), std::cos(phi), std::sin(phi) * std::sin(theta));
            v.push_back(d * radius);
            n.push_back(d);
            uv.push_back({float(s) / float(segments), 1.0f - float(r) / float(rings)});
        }
    }
    const uint32_t stride = static_cast<uint32_t>(segments + 1);
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            // b lies directly below a: with 8 segments, row 1 and column 2 give a = 11 and b = 20.
            // In the pole rows one triangle of each pair has no area.
            const uint32_t a = r * stride + s, b = a + stride;
            idx.insert(idx.end(), {a, a + 1, b, a + 1, b + 1, b});
        }
    const size_t count = v.size();
    mesh->SetVertices(std::move(v));
    mesh->SetNormals(std::move(n));
    mesh->SetUV(std::move(uv));
    mesh->SetColors(std::vector<Color32>(count, Color32(255, 255, 255, 255)));
    mesh->SetTriangles(std::move(idx));
    return mesh;
}

std::shared_ptr<Mesh> Mesh::CreateCapsule(float radius, float height, int segments) {
    // Clearing the lowest bit rounds an odd count down, so 9 becomes 8.
    segments = std::max(segments, 4) & ~1;
    auto mesh = std::make_shared<Mesh>("Capsule");
    const int rings = segments / 2;
    // height includes both caps: height 2 and radius 0.5 leave 0.5 on each side of the centre. A
    // height below the diameter gives a plain sphere.
    const float halfCylinder = std::max(height * 0.5f - radius, 0.0f);
    std::vector<Vector3> v, n;
    std::vector<Vector2> uv;
    std::vector<uint32_t> idx;
    // The sphere's rings, with the equator ring doubled: the upper half moved up, the lower down,
    // so the band between the two equator rings is the cylinder.
    for (int row = 0; row <= rings + 1; ++row) {
        const bool upper = row <= rings / 2;
        // With 8 segments, rows 2 and 3 both use ring 2 at the equator, one lifted and one
        // lowered.
        const int r = upper ? row : row - 1;
        const float phi = Mathf::PI * float(r) / float(rings);
        const float lift = upper ? halfCylinder : -halfCylinder;
        for (int s = 0; s <= segments; ++s) {
            const float theta = 2.0f * Mathf::PI * float(s) / float(segments);
            const Vector3 d(std::sin(phi) * std::cos(theta), std::cos(phi), std::sin(phi) * std::sin(theta));
            v.push_back(d * radius + Vector3(0.0f, lift, 0.0f));
            n.push_back(d);
            // Texture v follows the row rather than the angle, which gives the cylinder band its
            // own share of the texture.
            uv.push_back({float(s) / float(segments), 1.0f - float(row) / float(rings + 1)});
        }
    }
    const uint32_t stride = static_cast<uint32_t>(segments + 1);
    // One band more than the sphere has, because of the doubled ring.
    for (int row = 0; row <= rings; ++row)
        for (int s = 0; s < segments; ++s) {
            const uint32_t a = row * stride + s, b = a + stride;
            idx.insert(idx.end(), {a, a + 1, b, a + 1, b + 1, b});
        }
    const size_t count = v.size();
    mesh->SetVertices(std::move(v));
    mesh->SetNormals(std::move(n));
    mesh->SetUV(std::move(uv));
    mesh->SetColors(std::vector<Color32>(count, Color32(255, 255, 255, 255)));
    mesh->SetTriangles(std::move(idx));
    return mesh;
}

// Sweeps a six-sided wire around a closed loop. length is the outer size along z, width the outer
// size along y, and wire the wire's radius.
std::shared_ptr<Mesh> Mesh::CreateChainLink(float length, float width, float wire, int segments) {
    segments = std::max(segments, 2);
    // Capping the radius at a quarter of the smaller size keeps the bend radius at no less than a
    // quarter of the width. std::clamp needs its lower bound not to exceed the upper, so length
    // and width must be at least about 0.004.
    wire = std::clamp(wire, 0.001f, std::min(length, width) * 0.25f);
    auto mesh = std::make_shared<Mesh>("ChainLink");
    // The wire's centre line: two half circles joined by straight sides, in the y/z plane.
    const float bend = width * 0.5f - wire;
    // Length 4, width 2 and wire 0.25 give a bend of 0.75 and a straight of 1, which add up with
    // the wire to half the length.
    const float straight = std::max(length * 0.5f - wire - bend, 0.0f);
    struct Station {
        Vector3 centre;
        Vector3 outward;
    };
    std::vector<Station> loop;
    for (int end = 0; end < 2; ++end) {
        const float side = end == 0 ? 1.0f : -1.0f;
        // The first end turns from +y through +z to -y, the second from -y through -z back to +y.
        // The long sides need no stations of their own, as joining the two arcs forms them.
        for (int k = 0; k <= segments; ++k) {
            const float a = Mathf::PI * float(k) / float(segments) - Mathf::PI * 0.5f;
            const Vector3 out(0.0f, -std::sin(a) * side, std::cos(a) * side);
            loop.push_back({Vector3(0.0f, 0.0f, straight * side) + out * bend, out});
        }
    }
    // A hexagonal wire, each face flat: the low-poly look wants facets, not smooth shading.
    constexpr int SIDES = 6;
    auto ring = [&](const Station& st, int j) {
        const float t = 2.0f * Mathf::PI * float(j) / float(SIDES);
        return st.centre + (st.outward * std::cos(t) + Vector3(1.0f, 0.0f, 0.0f) * std::sin(t)) * wire;
    };
    std::vector<Vector3> v, n;
    std::vector<uint32_t> idx;
    // Gives each triangle its own three vertices, so its normal stays flat. If the normal points
    // against `away`, it is negated and two corners are swapped, keeping the winding in agreement
    // with it.
    auto triangle = [&](const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& away) {
        Vector3 normal = Vec3::Normalized(Vec3::Cross(b - a, c - a));
        const bool flip = Vec3::Dot(normal, away) < 0.0f;
        if (flip) normal = -normal;
        const auto base = static_cast<uint32_t>(v.size());
        v.insert(v.end(), {a, flip ? c : b, flip ? b : c});
        n.insert(n.end(), {normal, normal, normal});
        idx.insert(idx.end(), {base, base + 1, base + 2});
    };
    for (size_t i = 0; i < loop.size(); ++i) {
        const Station& s0 = loop[i];
        // The wrap-around joins the last station to the first and closes the loop.
        const Station& s1 = loop[(i + 1) % loop.size()];
        for (int j = 0; j < SIDES; ++j) {
            const Vector3 a = ring(s0, j), b = ring(s0, j + 1), c = ring(s1, j), d = ring(s1, j + 1);
            const Vector3 mid = (a + b + c + d) * 0.25f;
            // Points from the wire's centre line to the middle of the face, which is outward for
            // the wire even on the inside of the link.
            const Vector3 away = mid - (s0.centre + s1.centre) * 0.5f;
            triangle(a, b, c, away);
            triangle(b, d, c, away);
        }
    }
    const size_t count = v.size();
    mesh->SetVertices(std::move(v));
    mesh->SetNormals(std::move(n));
    // All vertices share one UV, so a texture contributes just its centre.
    mesh->SetUV(std::vector<Vector2>(count, Vector2(0.5f)));
    mesh->SetColors(std::vector<Color32>(count, Color32(255, 255, 255, 255)));
    mesh->SetTriangles(std::move(idx));
    return mesh;
}

} // namespace engine
