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

#include <string>

using engine::Vector3;
using engine::Vector3Int;

const std::array<Vector3Int, 6> VoxelGenerator::directions = {
    Vector3Int(1, 0, 0),  Vector3Int(-1, 0, 0), Vector3Int(0, 1, 0),
    Vector3Int(0, -1, 0), Vector3Int(0, 0, 1),  Vector3Int(0, 0, -1),
};

const std::array<std::array<Vector3, 4>, 6> VoxelGenerator::faceVertices = {{
    {Vector3(1, 0, 0), Vector3(1, 1, 0), Vector3(1, 1, 1), Vector3(1, 0, 1)},
    {Vector3(0, 0, 1), Vector3(0, 1, 1), Vector3(0, 1, 0), Vector3(0, 0, 0)},
    {Vector3(0, 1, 0), Vector3(1, 1, 0), Vector3(1, 1, 1), Vector3(0, 1, 1)},
    {Vector3(0, 0, 1), Vector3(1, 0, 1), Vector3(1, 0, 0), Vector3(0, 0, 0)},
    {Vector3(0, 0, 1), Vector3(0, 1, 1), Vector3(1, 1, 1), Vector3(1, 0, 1)},
    {Vector3(1, 0, 0), Vector3(1, 1, 0), Vector3(0, 1, 0), Vector3(0, 0, 0)},
}};

VoxelGenerator::VoxelGenerator(const VoxelGenerator& other)
    : engine::Component(other), _voxDataJson(other._voxDataJson), _voxelMaterialB(other._voxelMaterialB),
      chunkSize(other.chunkSize), breakVoxelRate(other.breakVoxelRate),
      ignoreWallAndVoxel(other.ignoreWallAndVoxel) {}

void VoxelGenerator::Awake() {
    ReadVoxData();
}

void VoxelGenerator::ReadVoxData() {
    if (!_voxDataJson) {
        engine::Log::Error(gameObject()->Name() + ": VoxelGenerator has no _voxDataJson");
        return;
    }
    engine::VoxFile file;
    std::string error;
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
    std::unordered_map<Vector3Int, std::vector<engine::VoxVoxel>, VoxelCellHash> chunkMap;
    std::vector<Vector3Int> chunkOrder;
    VoxelMap modelMap;
    modelMap.Reserve(allVoxels.size());
    for (const engine::VoxVoxel& voxel : allVoxels) {
        const Vector3Int coord = voxel.position / size;
        auto [it, isNew] = chunkMap.try_emplace(coord);
        if (isNew) chunkOrder.push_back(coord);
        it->second.push_back(voxel);
        modelMap.Add(&voxel);
    }

    const int layer = engine::Layers::NameToLayer("Ignore Wall And Same Layer");
    _chunkVoxelObjects.reserve(_chunkVoxelObjects.size() + chunkOrder.size());
    for (const Vector3Int& coord : chunkOrder) {
        std::vector<engine::VoxVoxel>& voxels = chunkMap[coord];
        VoxelMap chunkVoxels;
        chunkVoxels.Reserve(voxels.size());
        for (const engine::VoxVoxel& voxel : voxels) chunkVoxels.Add(&voxel);
        std::shared_ptr<engine::Mesh> mesh = GenerateChunkMesh(modelMap, chunkVoxels, coord, size);

        const std::string name = "Chunk (" + std::to_string(coord.x) + ", " + std::to_string(coord.y) + ", " +
                                 std::to_string(coord.z) + ")";
        engine::GameObject* chunk = engine::GameObject::Create(name, transform());
        if (ignoreWallAndVoxel && layer >= 0) chunk->SetLayer(layer);
        chunk->transform()->SetLocalPosition(Vector3(0.0f));
        chunk->transform()->SetLocalRotation(engine::Quaternion(1, 0, 0, 0));
        chunk->transform()->SetLocalScale(Vector3(1.0f));
        chunk->AddComponent<engine::MeshFilter>(mesh);
        chunk->AddComponent<engine::MeshRenderer>()->SetSharedMaterial(_voxelMaterialB);
        _maxHP += 1;
        chunk->AddComponent<engine::MeshCollider>()->SetVertices(mesh->vertices());
        auto* chunkVoxel = chunk->AddComponent<ChunkVoxel>();
        chunkVoxel->Initialize(coord, std::move(voxels));
        _chunkVoxelObjects.emplace_back(chunkVoxel);
    }
    _currentHP = _maxHP;
}

std::shared_ptr<engine::Mesh> VoxelGenerator::GenerateChunkMesh(const VoxelMap& allVoxels,
                                                                const VoxelMap& chunkVoxels,
                                                                const Vector3Int&, int) {
    std::vector<Vector3> vertices;
    std::vector<engine::Color32> colors;
    std::vector<uint32_t> triangles;
    vertices.reserve(chunkVoxels.Size() * 24);
    colors.reserve(chunkVoxels.Size() * 24);
    triangles.reserve(chunkVoxels.Size() * 36);
    for (const engine::VoxVoxel* voxel : chunkVoxels) {
        const Vector3Int& p = voxel->position;
        for (size_t i = 0; i < 6; ++i) {
            const Vector3Int n = p + directions[i];
            // A neighbour in another chunk keeps the face, so each chunk stays a closed shell.
            if (allVoxels.Contains(n) && chunkVoxels.Contains(n)) continue;
            const uint32_t b = static_cast<uint32_t>(vertices.size());
            for (const Vector3& corner : faceVertices[i]) vertices.push_back(Vector3(p) + corner);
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
    engine::Log::Debug(gameObject()->Name() + ", maxHP: " + FormatNumber(_maxHP) +
                       ", currentHP: " + FormatNumber(_currentHP));
    _currentHP -= damage;
}

bool VoxelGenerator::HasBroken() const {
    // A figure without chunks has nothing left to break.
    if (_maxHP <= 0) return false;
    return _currentHP / _maxHP < breakVoxelRate;
}

void VoxelGenerator::Break() {
    for (const auto& handle : _chunkVoxelObjects)
        if (ChunkVoxel* chunk = handle.Get()) chunk->gameObject()->SetActive(false);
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
    t.Field("_voxDataJson", &VoxelGenerator::_voxDataJson)
        .Field("_voxelMaterialB", &VoxelGenerator::_voxelMaterialB)
        .Field("chunkSize", &VoxelGenerator::chunkSize, engine::POSITIVE)
        .Field("breakVoxelRate", &VoxelGenerator::breakVoxelRate, engine::UNIT_INTERVAL)
        .Field("ignoreWallAndVoxel", &VoxelGenerator::ignoreWallAndVoxel)
        .Method("Break", &VoxelGenerator::Break)
        .Method("Reset", &VoxelGenerator::Reset);
}
