/*
 * Builds .vox files byte by byte and checks what VoxReader makes of them. Ints and Xyzi make chunk
 * contents, Chunk puts a header before them, operator+ sets chunks side by side and File wraps the
 * result in the file header and a MAIN chunk. The tests cover valid files of two versions, files
 * written by VoxWriter, a table of malformed files with the error each must give, and a valid file
 * cut at each length short of the whole. Several malformed files are made by patching a good one
 * at fixed offsets, so those tests depend on the exact layout that File and Chunk produce.
 */
#include "engine/vox/VoxReader.h"
#include "engine/vox/VoxWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using engine::Color32;
using engine::Vector3Int;
using engine::VoxFile;
using engine::VoxModel;
using engine::VoxReader;
using engine::VoxWriter;
using Bytes = std::vector<uint8_t>;

// Appends the value least significant byte first, whatever the byte order of the host: 150 becomes
// 150, 0, 0, 0.
void Put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
// One chunk with the given content and children.
Bytes Chunk(const char* id, const Bytes& content, const Bytes& children = {}) {
    // Takes exactly four characters and leaves the terminator out, so an id must have at least
    // four.
    Bytes b(id, id + 4);
    // The header is 12 bytes: the id, the content size and the size of all children together.
    // Content comes before the children, and neither size includes the header.
    Put32(b, uint32_t(content.size()));
    Put32(b, uint32_t(children.size()));
    b.insert(b.end(), content.begin(), content.end());
    b.insert(b.end(), children.begin(), children.end());
    return b;
}
Bytes Ints(std::initializer_list<int32_t> values) {
    Bytes b;
    // The cast keeps the bit pattern, so a negative value would be written in two's complement.
    for (int32_t v : values) Put32(b, uint32_t(v));
    return b;
}
// The count comes first, then four bytes a voxel: x, y, z and colour index. The count is taken
// from the list and so is right; a test that wants a false one must patch the bytes or write the
// count with Ints.
Bytes Xyzi(std::initializer_list<std::array<uint8_t, 4>> voxels) {
    Bytes b = Ints({int32_t(voxels.size())});
    for (const auto& v : voxels) b.insert(b.end(), v.begin(), v.end());
    return b;
}
// The magic and the version fill bytes 0 to 7 and MAIN's header bytes 8 to 19. MAIN has no
// content, so its first child starts at byte 20, an offset the patches further down rely on.
Bytes File(const Bytes& mainChildren, int version = 150) {
    Bytes b{'V', 'O', 'X', ' '};
    Put32(b, uint32_t(version));
    const Bytes main = Chunk("MAIN", {}, mainChildren);
    b.insert(b.end(), main.begin(), main.end());
    return b;
}
// The left side is taken by value, so the operands stay unchanged and a chunk such as size111 can
// be used in many files.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

TEST(VoxReader, ReadsFirstModelWithPaletteOrDefault_Versions150And200) {
    // 256 entries of four bytes each, red, green, blue and alpha.
    Bytes palette(1024, 0);
    // Colour index 3 is palette entry 2.
    palette[8] = 10, palette[9] = 20, palette[10] = 30, palette[11] = 255;
    const Bytes model = Chunk("SIZE", Ints({4, 3, 2})) + Chunk("XYZI", Xyzi({{0, 0, 0, 3}, {3, 2, 1, 1}}));
    const Bytes second = Chunk("SIZE", Ints({1, 1, 1})) + Chunk("XYZI", Xyzi({{0, 0, 0, 1}}));
    // Scene-graph chunks of version 200 are skipped by size, even with children of their own.
    const Bytes skipped = Chunk("nTRN", Bytes(17, 7), Chunk("NOTE", Bytes(5, 1)));
    for (int version : {150, 200}) {
        SCOPED_TRACE(version);
        VoxFile file;
        std::string error;
        ASSERT_TRUE(VoxReader::Read(
            File(Chunk("PACK", Ints({2})) + model + skipped + second + Chunk("RGBA", palette), version),
            "a.vox", file, error))
            << error;
        EXPECT_EQ(file.version, version);
        // PACK states two models and two are present. The reader counts both but keeps only the
        // first, as the size and voxels below show.
        EXPECT_EQ(file.modelCount, 2);
        EXPECT_EQ(file.model.size, Vector3Int(4, 3, 2));
        ASSERT_EQ(file.model.voxels.size(), 2u);
        EXPECT_EQ(file.model.voxels[0].position, Vector3Int(0, 0, 0));
        // Colour index 3 means entry 2, bytes 8 to 11 of the palette. The second voxel's entry was
        // left at zero, so only its position is checked.
        EXPECT_EQ(file.model.voxels[0].color, (Color32{10, 20, 30, 255}));
        EXPECT_EQ(file.model.voxels[1].position, Vector3Int(3, 2, 1));
    }
    // Without RGBA the default palette holds: index 1 is white, index 2 a pale yellow.
    VoxFile file;
    std::string error;
    ASSERT_TRUE(VoxReader::Read(
        File(Chunk("SIZE", Ints({2, 1, 1})) + Chunk("XYZI", Xyzi({{0, 0, 0, 1}, {1, 0, 0, 2}}))), "b.vox",
        file, error))
        << error;
    EXPECT_EQ(file.model.voxels[0].color, (Color32{255, 255, 255, 255}));
    EXPECT_EQ(file.model.voxels[1].color, (Color32{255, 255, 204, 255}));
}

TEST(VoxReader, WriterOutputReadsBack) {
    VoxModel model;
    // The largest side allowed, with a voxel at 255, the largest coordinate a byte can hold.
    model.size = Vector3Int(256, 2, 3);
    model.voxels = {{Vector3Int(255, 1, 2), 5, {}}, {Vector3Int(0, 0, 0), 255, {}}};
    std::array<Color32, 256> palette{};
    // Entries sit one below the colour index: index 5 reads entry 4, and the highest index, 255,
    // reads entry 254.
    palette[4] = Color32{1, 2, 3, 4};
    palette[254] = Color32{9, 8, 7, 6};
    VoxFile file;
    std::string error;
    // The voxels above carry empty colours, so the colours expected below can only have come
    // through the written palette.
    ASSERT_TRUE(VoxReader::Read(VoxWriter::Write(model, &palette), "w.vox", file, error)) << error;
    EXPECT_EQ(file.model.size, model.size);
    EXPECT_EQ(file.model.voxels[0].color, (Color32{1, 2, 3, 4}));
    EXPECT_EQ(file.model.voxels[1].color, (Color32{9, 8, 7, 6}));
}

TEST(VoxReader, MalformedInput_GivesErrorNamingFileAndFault) {
    const Bytes size111 = Chunk("SIZE", Ints({1, 1, 1}));
    const Bytes good = size111 + Chunk("XYZI", Xyzi({{0, 0, 0, 1}}));
    Bytes truncatedVoxels = File(size111 + Chunk("XYZI", Xyzi({{0, 0, 0, 1}})));
    // The XYZI chunk claims two voxels but holds one.
    {
        Bytes content = Xyzi({{0, 0, 0, 1}});
        // The low byte of the count, raised from 1 to 2. The model is 2 by 2 by 2, so two voxels
        // fit its volume of 8 and the missing bytes are the only fault.
        content[0] = 2;
        truncatedVoxels = File(Chunk("SIZE", Ints({2, 2, 2})) + Chunk("XYZI", content));
    }
    Bytes oversizedMain = File(good);
    // Byte 16 is the low byte of MAIN's children size: 8 bytes of file header, then the id and the
    // content size. The children take 44 bytes, so MAIN now claims 45, one more than the file
    // holds.
    oversizedMain[16] += 1;
    Bytes negativeChild = File(good);
    // The SIZE chunk's content size, made negative.
    std::memcpy(&negativeChild[20 + 4], "\xff\xff\xff\xff", 4);
    Bytes deep = Chunk("NOTE", {});
    // Twenty groups around one NOTE, well past the limit of 16 levels named in the expected error.
    for (int i = 0; i < 20; ++i) deep = Chunk("nGRP", {}, deep);

    struct Case {
        const char* name;
        Bytes bytes;
        const char* fault;
    };
    // Each row holds one file and a fragment its error must contain. Some rows also fix the order
    // of the checks: two voxels in a volume of 1 share a cell, yet the count is what must be
    // reported, and the huge count must be refused against the volume of 16777216 rather than for
    // its missing bytes.
    const Case cases[] = {
        {"empty", {}, "not a .vox file"},
        {"wrong magic", Bytes{'V', 'O', 'X', '!', 150, 0, 0, 0}, "not a .vox file"},
        {"unsupported version", File(good, 151), "unsupported file version 151"},
        {"header only", Bytes{'V', 'O', 'X', ' ', 150, 0, 0, 0}, "no MAIN chunk"},
        {"no model", File(Chunk("PACK", Ints({0}))), "holds no model"},
        {"MAIN larger than the file", oversizedMain, "larger than the file"},
        {"negative size", negativeChild, "negative size"},
        {"truncated chunk header", File(good + Bytes{'X', 'Y'}), "truncated chunk header"},
        {"side 0", File(Chunk("SIZE", Ints({0, 1, 1})) + Chunk("XYZI", Xyzi({}))), "outside 1 to 256"},
        {"side 257", File(Chunk("SIZE", Ints({257, 1, 1})) + Chunk("XYZI", Xyzi({}))), "outside 1 to 256"},
        {"short SIZE", File(Chunk("SIZE", Ints({1, 1})) + Chunk("XYZI", Xyzi({}))), "SIZE chunk shorter"},
        {"XYZI before SIZE", File(Chunk("XYZI", Xyzi({{0, 0, 0, 1}}))), "without a SIZE chunk"},
        {"SIZE without XYZI", File(size111), "without its XYZI"},
        {"more voxels than the volume", File(size111 + Chunk("XYZI", Xyzi({{0, 0, 0, 1}, {0, 0, 0, 2}}))),
         "exceeds the model's volume 1"},
        {"voxel count beyond the bytes", truncatedVoxels, "fewer than its 2 voxels"},
        {"huge voxel count", File(Chunk("SIZE", Ints({256, 256, 256})) + Chunk("XYZI", Ints({0x7fffffff}))),
         "exceeds the model's volume"},
        {"voxel outside the model",
         File(Chunk("SIZE", Ints({2, 2, 2})) + Chunk("XYZI", Xyzi({{0, 2, 0, 1}}))),
         "(0, 2, 0) lies outside"},
        {"colour index 0", File(size111 + Chunk("XYZI", Xyzi({{0, 0, 0, 0}}))), "colour index 0"},
        {"two voxels in one cell",
         File(Chunk("SIZE", Ints({3, 3, 3})) +
              Chunk("XYZI", Xyzi({{1, 2, 0, 1}, {0, 0, 0, 1}, {1, 2, 0, 4}}))),
         "two voxels in cell (1, 2, 0)"},
        {"short RGBA", File(good + Chunk("RGBA", Bytes(1020, 0))), "RGBA chunk shorter"},
        {"nested too deep", File(good + deep), "nested deeper than 16"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VoxFile file;
        std::string error;
        EXPECT_FALSE(VoxReader::Read(c.bytes, "bad.vox", file, error));
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix.
        EXPECT_EQ(error.rfind("bad.vox: ", 0), 0u) << error;
        EXPECT_NE(error.find(c.fault), std::string::npos) << error;
        // Must hold even where the fault comes after a complete model, as in the short RGBA row: a
        // refused file leaves no voxels behind.
        EXPECT_TRUE(file.model.voxels.empty());
    }
    // A child whose declared size runs past its parent's end.
    Bytes child = File(good);
    // Sets the SIZE chunk's content size to 64. Its real content is 12 bytes, and only 32 of
    // MAIN's 44 bytes of children remain after the chunk's header.
    std::memcpy(&child[20 + 4], "\x40\x00\x00\x00", 4);
    VoxFile file;
    std::string error;
    EXPECT_FALSE(VoxReader::Read(child, "bad.vox", file, error));
    EXPECT_NE(error.find("chunk SIZE at byte 20 is larger than its parent"), std::string::npos) << error;
}

TEST(VoxReader, EveryTruncationOfAValidFileIsRefusedCleanly) {
    VoxModel model;
    model.size = Vector3Int(3, 3, 3);
    // Voxels on the diagonal with colour indices 1 to 3, so no cell is used twice and no index is
    // 0: the whole file is valid and the cut is the only fault.
    for (int i = 0; i < 3; ++i) model.voxels.push_back({Vector3Int(i, i, i), uint8_t(i + 1), {}});
    std::array<Color32, 256> palette{};
    const Bytes bytes = VoxWriter::Write(model, &palette);
    // Runs from the empty file to one byte short. The full length is left out because it would be
    // read successfully.
    for (size_t n = 0; n < bytes.size(); ++n) {
        VoxFile file;
        std::string error;
        EXPECT_FALSE(VoxReader::Read(Bytes(bytes.begin(), bytes.begin() + long(n)), "cut.vox", file, error))
            << n;
    }
}
