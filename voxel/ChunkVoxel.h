// One chunk of a voxel figure: its chunk coordinate, its voxels and their distinct colours, which
// the crush effects paint their particles with. Created by VoxelGenerator on each chunk object.
#pragma once

#include "engine/core/Component.h"
#include "engine/vox/VoxReader.h"

#include <vector>

namespace engine {
template <class T>
class TypeBuilder;
}

class ChunkVoxel : public engine::Component {
public:
    void Initialize(const engine::Vector3Int& chunkCoord, std::vector<engine::VoxVoxel> voxels);

    const engine::Vector3Int& ChunkCoord() const { return _chunkCoord; }
    const std::vector<engine::VoxVoxel>& Voxels() const { return _voxels; }
    // In order of first appearance.
    const std::vector<engine::Color32>& VoxelColors() const { return _voxelColors; }

    static void Reflect(engine::TypeBuilder<ChunkVoxel>& t);

    void OnDestroy() override;

private:
    engine::Vector3Int _chunkCoord{0};
    std::vector<engine::VoxVoxel> _voxels;
    std::vector<engine::Color32> _voxelColors;
};
