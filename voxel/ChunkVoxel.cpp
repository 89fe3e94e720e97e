/*
 * Stores a chunk's voxels and gathers their distinct colours once, so the effects need not walk
 * the voxels again.
 */
#include "voxel/ChunkVoxel.h"

#include "engine/data/Reflection.h"

#include <algorithm>

void ChunkVoxel::Initialize(const engine::Vector3Int& chunkCoord, std::vector<engine::VoxVoxel> voxels) {
    _chunkCoord = chunkCoord;
    _voxels = std::move(voxels);
    for (const engine::VoxVoxel& voxel : _voxels) {
        // A linear search keeps the order of appearance: voxels coloured red, blue, red leave two
        // entries, red then blue.
        const bool known =
            std::any_of(_voxelColors.begin(), _voxelColors.end(), [&](const engine::Color32& c) {
                return c.r == voxel.color.r && c.g == voxel.color.g && c.b == voxel.color.b &&
                       c.a == voxel.color.a;
            });
        if (!known) _voxelColors.push_back(voxel.color);
    }
}

void ChunkVoxel::OnDestroy() {
    _voxels = {};
    _voxelColors = {};
}

// Built at run time by the generator; nothing for data files to set.
void ChunkVoxel::Reflect(engine::TypeBuilder<ChunkVoxel>&) {}
