// Turns a .vox model into a voxel figure: splits its voxels into cubic chunks and gives each chunk
// a child object with a mesh, a convex collider and a ChunkVoxel. Keeps a hit-point count of
// chunks that decides when the figure falls apart. Used by VoxelObject, VoxelBlock and characters.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/data/Event.h"
#include "engine/vox/VoxReader.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class BytesAsset;
class Material;
class Mesh;
template <class T>
class TypeBuilder;
} // namespace engine
class ChunkVoxel;

// Local position -> voxel, walked in the order the voxels were added so meshes come out the same
// on every run. Lookups go through a dense grid over the voxels' bounds, built on the first one.
// Cells are unique: the .vox reader refuses a model with two voxels in one cell.
class VoxelMap {
public:
    void Reserve(size_t count) { order_.reserve(count); }
    void Add(const engine::VoxVoxel* voxel);
    bool Contains(const engine::Vector3Int& position) const;
    size_t Size() const { return order_.size(); }
    std::vector<const engine::VoxVoxel*>::const_iterator begin() const { return order_.begin(); }
    std::vector<const engine::VoxVoxel*>::const_iterator end() const { return order_.end(); }

private:
    std::vector<const engine::VoxVoxel*> order_;
    engine::Vector3Int lo_{0};
    engine::Vector3Int hi_{-1};
    mutable std::vector<uint8_t> grid_;
    mutable bool gridBuilt_ = false;
};

class VoxelGenerator : public engine::Component {
public:
    // Neighbour offsets, in face order.
    static const std::array<engine::Vector3Int, 6> directions;
    // Corners of the unit cube's face toward each direction. Faces 0 and 1 wind one way and faces
    // 2 to 5 the other, so chunk materials must light both sides.
    static const std::array<std::array<engine::Vector3, 4>, 6> faceVertices;

    VoxelGenerator() = default;
    // A copy takes the settings, never the chunks of the original.
    VoxelGenerator(const VoxelGenerator& other);

    void ReadVoxData();
    void GenerateChunks(const std::vector<engine::VoxVoxel>& allVoxels, int chunkSize);
    static std::shared_ptr<engine::Mesh> GenerateChunkMesh(const VoxelMap& allVoxels,
                                                           const VoxelMap& chunkVoxels,
                                                           const engine::Vector3Int& chunkCoord,
                                                           int chunkSize);

    // Logs the figure's hit points before the change, then subtracts; no lower bound.
    void Damage(float damage);
    bool HasBroken() const;
    // Hides every chunk.
    void Break();
    // Shows every chunk again; the hit points stay.
    void Reset();

    const std::vector<engine::Handle<ChunkVoxel>>& ChunkVoxelObjects() const { return _chunkVoxelObjects; }
    float MaxHP() const { return _maxHP; }
    float CurrentHP() const { return _currentHP; }
    // Raised by every Break.
    engine::Event<>& OnBreak() { return onBreak; }

    // The bytes of the .vox file.
    std::shared_ptr<engine::BytesAsset> _voxDataJson;
    // Shared by every chunk renderer.
    std::shared_ptr<engine::Material> _voxelMaterialB;
    // Edge of a chunk in voxels.
    int chunkSize = 6;
    // The figure breaks when the remaining share of hit points falls below this.
    float breakVoxelRate = 0.2f;
    // Chunks go on the layer that ignores walls and each other.
    bool ignoreWallAndVoxel = false;

    static void Reflect(engine::TypeBuilder<VoxelGenerator>& t);

    void Awake() override;
    void OnDestroy() override;

private:
    std::vector<engine::Handle<ChunkVoxel>> _chunkVoxelObjects;
    float _maxHP = 0;
    float _currentHP = 0;
    engine::Event<> onBreak;
    // The debug line of a hit, formatted in place so a warm figure allocates nothing per hit.
    std::string _damageLine;
};
