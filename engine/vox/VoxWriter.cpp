/*
 * Serialises a model into one byte vector that VoxReader can parse. Write works out the chunk
 * sizes first, because each size precedes its content, then appends the chunks in file order
 * through Put32 and PutId.
 */
#include "engine/vox/VoxWriter.h"

namespace engine {

namespace {
// Lowest byte first, the order in which the reader assembles its numbers.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Copies exactly four characters, without a terminator.
void PutId(std::vector<uint8_t>& out, const char* id) {
    out.insert(out.end(), id, id + 4);
}
} // namespace

std::vector<uint8_t> VoxWriter::Write(const VoxModel& model, const std::array<Color32, 256>* palette) {
    const uint32_t xyziContent = 4 + 4 * static_cast<uint32_t>(model.voxels.size());
    // Two voxels without a palette give 24 + (12 + 12) = 48, for a file of 68 bytes.
    const uint32_t children = (12 + 12) + (12 + xyziContent) + (palette ? 12 + 1024 : 0);
    std::vector<uint8_t> out;
    out.reserve(20 + children);
    PutId(out, "VOX ");
    Put32(out, 150);
    PutId(out, "MAIN");
    Put32(out, 0);
    Put32(out, children);
    PutId(out, "SIZE");
    Put32(out, 12);
    Put32(out, 0);
    for (int axis = 0; axis < 3; ++axis) Put32(out, static_cast<uint32_t>(model.size[axis]));
    PutId(out, "XYZI");
    Put32(out, xyziContent);
    Put32(out, 0);
    Put32(out, static_cast<uint32_t>(model.voxels.size()));
    for (const VoxVoxel& v : model.voxels) {
        // One byte per axis, so positions must lie within 0 to 255.
        out.push_back(static_cast<uint8_t>(v.position.x));
        out.push_back(static_cast<uint8_t>(v.position.y));
        out.push_back(static_cast<uint8_t>(v.position.z));
        out.push_back(v.colorIndex);
    }
    if (palette) {
        PutId(out, "RGBA");
        Put32(out, 1024);
        Put32(out, 0);
        for (const Color32& c : *palette) {
            out.push_back(c.r);
            out.push_back(c.g);
            out.push_back(c.b);
            out.push_back(c.a);
        }
    }
    return out;
}

} // namespace engine
