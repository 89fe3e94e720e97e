// Reads voxel models in the .vox format (file versions 150 and 200): the first model's size,
// voxels and the palette. Every size and count is checked against the bytes present and against
// fixed limits, so a malformed file gives an error naming the file and the fault, never a crash.
#pragma once

#include "engine/core/Color.h"
#include "engine/core/Math.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct VoxVoxel {
    // Cell inside the model, one unit per voxel; no axis is swapped.
    Vector3Int position{0};
    // 1 to 255; palette entry colorIndex - 1.
    uint8_t colorIndex = 1;
    Color32 color;
};

struct VoxModel {
    Vector3Int size{0};
    // In file order.
    std::vector<VoxVoxel> voxels;
};

struct VoxFile {
    int version = 0;
    int modelCount = 0;
    // Entry i is the colour of colour index i + 1; the format's default when the file has none.
    std::array<Color32, 256> palette{};
    VoxModel model;
};

class VoxReader {
public:
    static constexpr int MAX_SIDE = 256;
    static constexpr int MAX_DEPTH = 16;

    // False with `error` set to "<name>: <fault>" when the bytes are not a valid .vox file.
    // A file without any model and a model with two voxels in one cell are refused.
    static bool Read(const uint8_t* data, size_t size, std::string_view name, VoxFile& out,
                     std::string& error);
    static bool Read(const std::vector<uint8_t>& bytes, std::string_view name, VoxFile& out,
                     std::string& error) {
        return Read(bytes.data(), bytes.size(), name, out, error);
    }

    static const std::array<Color32, 256>& DefaultPalette();
};

} // namespace engine
