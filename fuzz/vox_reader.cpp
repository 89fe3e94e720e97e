// Any bytes given to the .vox reader either read as a model that keeps its invariants or give an
// error naming the file.
#include "engine/vox/VoxReader.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    engine::VoxFile file;
    std::string error;
    if (!engine::VoxReader::Read(data, size, "fuzz.vox", file, error)) {
        if (error.rfind("fuzz.vox: ", 0) != 0) std::abort();
        return 0;
    }
    const engine::Vector3Int s = file.model.size;
    if (s.x < 1 || s.y < 1 || s.z < 1 || s.x > 256 || s.y > 256 || s.z > 256) std::abort();
    if (file.model.voxels.size() > size_t(s.x) * size_t(s.y) * size_t(s.z)) std::abort();
    for (const engine::VoxVoxel& v : file.model.voxels)
        if (v.position.x >= s.x || v.position.y >= s.y || v.position.z >= s.z || v.colorIndex == 0)
            std::abort();
    return 0;
}
