/*
 * Turns voxel data into a figure of separately breakable chunk objects and keeps its hit points.
 * Awake reads the data; GenerateChunks groups the voxels and gives each group a mesh, a collider
 * and a ChunkVoxel, worth one hit point. VoxelMap answers the neighbour tests that decide which
 * faces a mesh gets. Receivers then call Damage, HasBroken and, if that is true, Break. Break and
 * Reset switch the existing chunk objects off and on, so nothing is rebuilt.
 */
#include "voxel/VoxelGenerator.h"

#include "engine/core/GameObject.h"
#include "engine/core/Layers.h"
#include "engine/core/Log.h"
#include "engine/data/Asset.h"
#include "engine/data/Reflection.h"
#include "engine/physics/MeshCollider.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "props/PropsFormat.h"
#include "voxel/ChunkVoxel.h"

#include <algorithm>
#include <string>
#include <tuple>
#include <unordered_map>

using engine::Vector3;
using engine::Vector3Int;

// The order is tied to faceVertices: entry i of both tables is the same side of a voxel, and bit i
// of the face mask in GenerateChunkMesh stands for it.
const std::array<Vector3Int, 6> VoxelGenerator::directions = {
    Vector3Int(1, 0, 0),  Vector3Int(-1, 0, 0), Vector3Int(0, 1, 0),
    Vector3Int(0, -1, 0), Vector3Int(0, 0, 1),  Vector3Int(0, 0, -1),
};

// Corners are offsets from the voxel's position, so a voxel at x = 2 has its +x face at x = 3.
// They go round the square in order, because each face is cut into triangles 0-1-2 and 0-2-3; out
// of order, the two would overlap.
const std::array<std::array<Vector3, 4>, 6> VoxelGenerator::faceVertices = {{
    {Vector3(1, 0, 0), Vector3(1, 1, 0), Vector3(1, 1, 1), Vector3(1, 0, 1)},
    {Vector3(0, 0, 1), Vector3(0, 1, 1), Vector3(0, 1, 0), Vector3(0, 0, 0)},
    {Vector3(0, 1, 0), Vector3(1, 1, 0), Vector3(1, 1, 1), Vector3(0, 1, 1)},
    {Vector3(0, 0, 1), Vector3(1, 0, 1), Vector3(1, 0, 0), Vector3(0, 0, 0)},
    {Vector3(0, 0, 1), Vector3(0, 1, 1), Vector3(1, 1, 1), Vector3(1, 0, 1)},
    {Vector3(1, 0, 0), Vector3(1, 1, 0), Vector3(0, 1, 0), Vector3(0, 0, 0)},
}};

namespace {

// Coordinates from 0 to 2^21 - 1 land in separate bit ranges before hashing. Larger or negative
// ones may overlap, which costs only collisions, since the map still compares the whole
// coordinate.
struct ChunkCoordHash {
    size_t operator()(const Vector3Int& p) const {
        return std::hash<uint64_t>()(uint64_t(uint32_t(p.x)) << 42 ^ uint64_t(uint32_t(p.y)) << 21 ^
                                     uint32_t(p.z));
    }
};

// The mesh corners that can be corners of its convex hull. A point lying between two others on a
// line is none, so only the ends of each axis-parallel line of corners are kept; the hull is the
// mesh's own, without the physics layer reducing hundreds of repeated face corners.
std::vector<Vector3> HullCandidates(const std::vector<Vector3>& corners) {
    std::vector<Vector3> kept;
    if (corners.empty()) return kept;
    // Mesh corners are a voxel position plus 0 or 1, so they are whole numbers and can be compared
    // and used as indices once converted.
    std::vector<Vector3Int> points(corners.begin(), corners.end());
    Vector3Int lo = points[0], hi = points[0];
    for (const Vector3Int& p : points) {
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    // Both ends count, hence the 1: corners from 2 to 6 cover 5 coordinates. Subtracting the
    // minimum then makes the indices start at 0.
    const Vector3Int d = hi - lo + 1;
    for (Vector3Int& p : points) p -= lo;
    // The lowest and highest coordinate on each line along x (indexed by y, z), y (by x, z) and z (by x, y).
    std::vector<int> lowX(size_t(d.y * d.z), INT32_MAX), highX(lowX.size(), INT32_MIN);
    std::vector<int> lowY(size_t(d.x * d.z), INT32_MAX), highY(lowY.size(), INT32_MIN);
    std::vector<int> lowZ(size_t(d.x * d.y), INT32_MAX), highZ(lowZ.size(), INT32_MIN);
    for (const Vector3Int& p : points) {
        // A line is named by its two fixed coordinates. With d.z = 5, the line along x at y = 2, z
        // = 3 has slot 2 * 5 + 3 = 13.
        const size_t x = size_t(p.y * d.z + p.z), y = size_t(p.x * d.z + p.z), z = size_t(p.x * d.y + p.y);
        lowX[x] = std::min(lowX[x], p.x);
        highX[x] = std::max(highX[x], p.x);
        lowY[y] = std::min(lowY[y], p.y);
        highY[y] = std::max(highY[y], p.y);
        lowZ[z] = std::min(lowZ[z], p.z);
        highZ[z] = std::max(highZ[z], p.z);
    }
    std::vector<Vector3Int> ends;
    for (const Vector3Int& p : points) {
        const size_t x = size_t(p.y * d.z + p.z), y = size_t(p.x * d.z + p.z), z = size_t(p.x * d.y + p.y);
        // A corner has to be an end of all three lines through it. Two voxels side by side along x
        // have 12 distinct corners; the four in the middle plane are dropped and 8 remain.
        if ((p.x == lowX[x] || p.x == highX[x]) && (p.y == lowY[y] || p.y == highY[y]) &&
            (p.z == lowZ[z] || p.z == highZ[z]))
            ends.push_back(p);
    }
    // Corners repeat where faces meet, and std::unique removes only adjacent duplicates, so equal
    // corners are first sorted together.
    std::sort(ends.begin(), ends.end(), [](const Vector3Int& a, const Vector3Int& b) {
        return std::tie(a.x, a.y, a.z) < std::tie(b.x, b.y, b.z);
    });
    ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
    kept.reserve(ends.size());
    for (const Vector3Int& p : ends) kept.emplace_back(p + lo);
    return kept;
}

} // namespace

void VoxelMap::Add(const engine::VoxVoxel* voxel) {
    // The first voxel sets both bounds, as there is no earlier box to widen.
    if (order_.empty()) {
        lo_ = hi_ = voxel->position;
    } else {
        lo_ = glm::min(lo_, voxel->position);
        hi_ = glm::max(hi_, voxel->position);
    }
    // Only the pointer is kept and Contains reads through it later, so the voxel must stay in
    // place while the map is in use.
    order_.push_back(voxel);
    // The new voxel may change the bounds and so the whole index layout. Rebuilding waits for the
    // next query, so a run of additions costs one build.
    gridBuilt_ = false;
}

bool VoxelMap::Contains(const Vector3Int& p) const {
    // The bounds test also keeps the index below inside the grid.
    if (order_.empty() || glm::any(glm::lessThan(p, lo_)) || glm::any(glm::greaterThan(p, hi_))) return false;
    const Vector3Int d = hi_ - lo_ + 1;
    auto index = [&](const Vector3Int& q) {
        const Vector3Int r = q - lo_;
        // With d = (4, 3, 2), the offset (1, 2, 1) gives (1 * 3 + 2) * 2 + 1 = 11.
        return (size_t(r.x) * size_t(d.y) + size_t(r.y)) * size_t(d.z) + size_t(r.z);
    };
    if (!gridBuilt_) {
        grid_.assign(size_t(d.x) * size_t(d.y) * size_t(d.z), 0);
        for (const engine::VoxVoxel* v : order_) grid_[index(v->position)] = 1;
        gridBuilt_ = true;
    }
    return grid_[index(p)] != 0;
}

// Hit points and the chunk list are not taken over; the copy's Awake builds its own.
VoxelGenerator::VoxelGenerator(const VoxelGenerator& other)
    : engine::Component(other), _voxDataJson(other._voxDataJson), _voxelMaterialB(other._voxelMaterialB),
      chunkSize(other.chunkSize), breakVoxelRate(other.breakVoxelRate),
      ignoreWallAndVoxel(other.ignoreWallAndVoxel) {}

void VoxelGenerator::Awake() {
    // Room for the name and the longest two numbers, so the first hit formats in place too.
    _damageLine.reserve(gameObject()->Name().size() + 64);
    ReadVoxData();
}

void VoxelGenerator::ReadVoxData() {
    if (!_voxDataJson) {
        engine::Log::Error(gameObject()->Name() + ": VoxelGenerator has no _voxDataJson");
        return;
    }
    engine::VoxFile file;
    std::string error;
    // The name labels the reader's errors, so an asset without a path is reported under the
    // object's name.
    const std::string name = _voxDataJson->Path().empty() ? gameObject()->Name() : _voxDataJson->Path();
    if (!engine::VoxReader::Read(_voxDataJson->bytes, name, file, error)) {
        engine::Log::Error(error);
        return;
    }
    GenerateChunks(file.model.voxels, chunkSize);
}

void VoxelGenerator::GenerateChunks(const std::vector<engine::VoxVoxel>& allVoxels, int size) {
    // A chunk edge below 1 would divide by zero.
    size = std::max(size, 1);
    std::unordered_map<Vector3Int, std::vector<engine::VoxVoxel>, ChunkCoordHash> chunkMap;
    // Coordinates in order of first appearance, each with its list in the chunk map.
    std::vector<std::pair<Vector3Int, std::vector<engine::VoxVoxel>*>> chunkOrder;
    VoxelMap modelMap;
    modelMap.Reserve(allVoxels.size());
    for (const engine::VoxVoxel& voxel : allVoxels) {
        // With size 8, x from 0 to 7 falls in chunk 0 and 8 to 15 in chunk 1. Integer division
        // rounds towards zero, so -3 would share chunk 0 with 3.
        const Vector3Int coord = voxel.position / size;
        auto [it, isNew] = chunkMap.try_emplace(coord);
        // Pointers to an unordered_map's values survive rehashing, so the list can be kept here.
        // Walking chunkOrder makes the build order independent of the hash.
        if (isNew) chunkOrder.emplace_back(coord, &it->second);
        it->second.push_back(voxel);
        // The map points into allVoxels, which does not change during the call; the copy just
        // pushed may still move as its list grows.
        modelMap.Add(&voxel);
    }

    const int layer = engine::Layers::NameToLayer("Ignore Wall And Same Layer");
    _chunkVoxelObjects.reserve(_chunkVoxelObjects.size() + chunkOrder.size());
    for (const auto& [coord, list] : chunkOrder) {
        std::vector<engine::VoxVoxel>& voxels = *list;
        VoxelMap chunkVoxels;
        chunkVoxels.Reserve(voxels.size());
        for (const engine::VoxVoxel& voxel : voxels) chunkVoxels.Add(&voxel);
        std::shared_ptr<engine::Mesh> mesh = GenerateChunkMesh(modelMap, chunkVoxels, coord, size);

        const std::string name = "Chunk (" + std::to_string(coord.x) + ", " + std::to_string(coord.y) + ", " +
                                 std::to_string(coord.z) + ")";
        engine::GameObject* chunk = engine::GameObject::Create(name, transform());
        if (ignoreWallAndVoxel && layer >= 0) chunk->SetLayer(layer);
        // The mesh's vertices are already in the figure's coordinates, so each chunk sits at the
        // generator's origin; adding an offset would shift it twice.
        chunk->transform()->SetLocalPosition(Vector3(0.0f));
        chunk->transform()->SetLocalRotation(engine::Quaternion(1, 0, 0, 0));
        chunk->transform()->SetLocalScale(Vector3(1.0f));
        chunk->AddComponent<engine::MeshFilter>(mesh);
        chunk->AddComponent<engine::MeshRenderer>()->SetSharedMaterial(_voxelMaterialB);
        _maxHP += 1;
        chunk->AddComponent<engine::MeshCollider>()->SetVertices(HullCandidates(mesh->vertices()));
        auto* chunkVoxel = chunk->AddComponent<ChunkVoxel>();
        // The list is handed over last, after the mesh has been built through pointers into it.
        chunkVoxel->Initialize(coord, std::move(voxels));
        _chunkVoxelObjects.emplace_back(chunkVoxel);
    }
    _currentHP = _maxHP;
}

std::shared_ptr<engine::Mesh> VoxelGenerator::GenerateChunkMesh(const VoxelMap& allVoxels,
                                                                const VoxelMap& chunkVoxels,
                                                                const Vector3Int&, int) {
    // First the faces each voxel shows, so the lists are allocated once at their size.
    std::vector<uint8_t> shown;
    shown.reserve(chunkVoxels.Size());
    size_t faces = 0;
    for (const engine::VoxVoxel* voxel : chunkVoxels) {
        uint8_t mask = 0;
        for (size_t i = 0; i < 6; ++i) {
            const Vector3Int n = voxel->position + directions[i];
            // A neighbour in another chunk keeps the face, so each chunk stays a closed shell.
            // The chunk's own map first: it is the smaller grid.
            if (chunkVoxels.Contains(n) && allVoxels.Contains(n)) continue;
            // A voxel without neighbours gets all six bits, a mask of 63, and so needs 24 corners
            // and 36 indices.
            mask |= uint8_t(1u << i);
            ++faces;
        }
        shown.push_back(mask);
    }
    std::vector<Vector3> vertices;
    std::vector<engine::Color32> colors;
    std::vector<uint32_t> triangles;
    vertices.reserve(faces * 4);
    colors.reserve(faces * 4);
    triangles.reserve(faces * 6);
    size_t v = 0;
    for (const engine::VoxVoxel* voxel : chunkVoxels) {
        // Both passes walk the same map in the same order, so a running count pairs each voxel
        // with its mask.
        const uint8_t mask = shown[v++];
        const Vector3 p(voxel->position);
        for (size_t i = 0; i < 6; ++i) {
            if (!(mask & (1u << i))) continue;
            // Taken before the corners are added: for the third face b is 8, giving triangles
            // 8-9-10 and 8-10-11. Faces share no corners, so each keeps its own voxel's colour.
            const uint32_t b = static_cast<uint32_t>(vertices.size());
            for (const Vector3& corner : faceVertices[i]) vertices.push_back(p + corner);
            for (int k = 0; k < 4; ++k) colors.push_back(voxel->color);
            triangles.insert(triangles.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
        }
    }
    auto mesh = std::make_shared<engine::Mesh>("Chunk");
    mesh->SetVertices(std::move(vertices));
    mesh->SetColors(std::move(colors));
    mesh->SetTriangles(std::move(triangles), 0);
    mesh->RecalculateNormals();
    return mesh;
}

void VoxelGenerator::Damage(float damage) {
    // Into a kept line: a boss is hit many times a second.
    _damageLine.clear();
    // The line is written before the subtraction, so it shows the hit points as they were before
    // this hit.
    _damageLine.append(gameObject()->Name())
        .append(", maxHP: ")
        .append(FormatNumber(_maxHP))
        .append(", currentHP: ")
        .append(FormatNumber(_currentHP));
    engine::Log::Debug(_damageLine);
    _currentHP -= damage;
}

bool VoxelGenerator::HasBroken() const {
    // A figure without chunks has nothing left to break.
    if (_maxHP <= 0) return false;
    // The comparison is strict: with 10 chunks and a rate of 0.5, losing five leaves 0.5 and the
    // figure holds; the sixth leaves 0.4 and it breaks.
    return _currentHP / _maxHP < breakVoxelRate;
}

void VoxelGenerator::Break() {
    for (const auto& handle : _chunkVoxelObjects)
        if (ChunkVoxel* chunk = handle.Get()) chunk->gameObject()->SetActive(false);
    // Listeners run once the chunks are off, and again on each further call.
    onBreak.Invoke();
}

void VoxelGenerator::Reset() {
    for (const auto& handle : _chunkVoxelObjects)
        if (ChunkVoxel* chunk = handle.Get()) chunk->gameObject()->SetActive(true);
}

void VoxelGenerator::OnDestroy() {
    _chunkVoxelObjects = {};
}

void VoxelGenerator::Reflect(engine::TypeBuilder<VoxelGenerator>& t) {
    // breakVoxelRate is held to the unit interval because HasBroken compares it with a fraction of
    // the hit points.
    t.Field("_voxDataJson", &VoxelGenerator::_voxDataJson)
        .Field("_voxelMaterialB", &VoxelGenerator::_voxelMaterialB)
        .Field("chunkSize", &VoxelGenerator::chunkSize, engine::POSITIVE)
        .Field("breakVoxelRate", &VoxelGenerator::breakVoxelRate, engine::UNIT_INTERVAL)
        .Field("ignoreWallAndVoxel", &VoxelGenerator::ignoreWallAndVoxel)
        .Method("Break", &VoxelGenerator::Break)
        .Method("Reset", &VoxelGenerator::Reset);
}
