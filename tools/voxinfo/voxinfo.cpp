// voxinfo FILE...: prints each .vox file's first model (size, voxel count, distinct colours) or
// the reason it is malformed; exit status 1 when any file is malformed or unreadable.
#include "engine/vox/VoxReader.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

// Reads each argument whole into memory, has VoxReader parse it and prints one line for it on
// standard output, failures included. A failed file only marks the status, so the files after it
// are still reported.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: voxinfo FILE...\n");
        return 2;
    }
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string path = argv[i];
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            std::printf("%s: cannot be opened\n", path.c_str());
            status = 1;
            continue;
        }
        // The extra parentheses keep this from being parsed as a function declaration.
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
        engine::VoxFile file;
        std::string error;
        if (!engine::VoxReader::Read(bytes, path, file, error)) {
            std::printf("%s\n", error.c_str());
            status = 1;
            continue;
        }
        // Each colour packs into one 32-bit key, red in the top byte and alpha in the lowest, so
        // colours differing only in alpha count separately: (255, 0, 0, 255) becomes 0xFF0000FF.
        std::set<uint32_t> colours;
        for (const engine::VoxVoxel& v : file.model.voxels)
            colours.insert(uint32_t(v.color.r) << 24 | uint32_t(v.color.g) << 16 | uint32_t(v.color.b) << 8 |
                           v.color.a);
        std::printf("%s: %d x %d x %d, %zu voxels, %zu colours\n", path.c_str(), file.model.size.x,
                    file.model.size.y, file.model.size.z, file.model.voxels.size(), colours.size());
    }
    return status;
}
