// Registers the voxel figures' component types with the data layer so level files can place them.
#pragma once

void RegisterVoxelTypes();
