// Writes one model as a version-150 .vox file: SIZE, XYZI and, when given, an RGBA palette.
// The voxel generator tool and the tests build their files with it.
#pragma once

#include "engine/vox/VoxReader.h"

#include <cstdint>
#include <vector>

namespace engine {

class VoxWriter {
public:
    // Without a palette the format's default applies when the file is read.
    static std::vector<uint8_t> Write(const VoxModel& model, const std::array<Color32, 256>* palette);
};

} // namespace engine
