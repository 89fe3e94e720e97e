/*
 * Binds each voxel component class, and the enum that tells a boss from a mob, to the text name it
 * is registered under.
 */
#include "voxel/VoxelTypes.h"

#include "engine/data/Reflection.h"
#include "voxel/ChunkVoxel.h"
#include "voxel/VoxelBlock.h"
#include "voxel/VoxelGenerator.h"
#include "voxel/VoxelObject.h"
#include "voxel/VoxelRagdoll.h"
#include "voxel/VoxelTarget.h"

void RegisterVoxelTypes() {
    engine::RegisterType<VoxelGenerator>("VoxelGenerator");
    engine::RegisterType<ChunkVoxel>("ChunkVoxel");
    engine::RegisterType<VoxelObject>("VoxelObject");
    engine::RegisterType<VoxelBlock>("VoxelBlock");
    engine::RegisterType<VoxelTarget>("VoxelTarget");
    // Names are paired by hand, so a new enumerator needs its own entry here.
    engine::RegisterEnum<VoxelRagdoll::Type>(
        "VoxelRagdoll.Type", {{"Boss", VoxelRagdoll::Type::Boss}, {"Mob", VoxelRagdoll::Type::Mob}});
    engine::RegisterType<VoxelRagdoll>("VoxelRagdoll");
}
