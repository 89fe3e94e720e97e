/*
 * Parses a .vox byte buffer into a VoxFile, refusing anything malformed. Read checks the header
 * and the MAIN chunk, then lets Reader::Chunks walk MAIN's children; chunks at the first level go
 * to Model, which fills the output and tracks the pairing of SIZE with XYZI. Errors travel back as
 * false with the text in Reader::fault, and Read adds the file name and empties the output. Voxel
 * colours are looked up only after the whole walk, because the palette may follow the voxels in
 * the file.
 */
#include "engine/vox/VoxReader.h"

#include <algorithm>
#include <cstring>

namespace engine {

namespace {

// Walks the chunk tree; the first fault found is kept.
struct Reader {
    const uint8_t* data;
    size_t size;
    // Holds the bare text; Read puts the file name in front of it.
    std::string fault;
    VoxFile* out;
    bool haveModel = false;
    bool havePalette = false;
    // True from a SIZE chunk until the XYZI chunk that uses it, which is how unpaired chunks are
    // noticed.
    bool pendingSize = false;
    Vector3Int pending{0};

    // Returns false in every case, so a check can report and leave in one statement.
    bool Fail(std::string text) {
        if (fault.empty()) fault = std::move(text);
        return false;
    }

    // Assembles the bytes lowest first, so the result depends on neither the host's byte order nor
    // alignment: 96 00 00 00 in hex gives 150. There is no bounds check here; the caller must know
    // that four bytes exist at this offset.
    uint32_t U32(size_t at) const {
        return uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 |
               uint32_t(data[at + 3]) << 24;
    }
    int32_t I32(size_t at) const { return static_cast<int32_t>(U32(at)); }

    static std::string Id(const uint8_t* p) {
        std::string id;
        for (int i = 0; i < 4; ++i) {
            const char c = static_cast<char>(p[i]);
            // Unprintable bytes become '?' to keep error messages readable. None of the ids
            // compared in Model contains '?', so the replacement cannot create a false match.
            id += (c >= 32 && c < 127) ? c : '?';
        }
        return id;
    }

    // The chunks in [begin, end), all of which must fit exactly.
    bool Chunks(size_t begin, size_t end, int depth) {
        // Chunks calls itself for nested chunks, so this bounds the stack a file can make it use.
        // MAIN's direct children are at depth 1.
        if (depth > VoxReader::MAX_DEPTH)
            return Fail("chunks nested deeper than " + std::to_string(VoxReader::MAX_DEPTH));
        size_t at = begin;
        while (at < end) {
            // A header is a 4-byte id and two 4-byte sizes. Checking first keeps the reads below
            // in range and the subtraction for room from wrapping.
            if (end - at < 12) return Fail("truncated chunk header at byte " + std::to_string(at));
            const std::string id = Id(data + at);
            const int32_t contentSize = I32(at + 4);
            const int32_t childrenSize = I32(at + 8);
            // Must come before the casts to size_t, which would turn a negative size into a huge
            // positive one.
            if (contentSize < 0 || childrenSize < 0)
                return Fail("chunk " + id + " at byte " + std::to_string(at) + " has a negative size");
            const size_t room = end - at - 12;
            // Compares by subtraction so that no sum can wrap. With 20 bytes of room and 12 of
            // content, 8 are left, so a children size of 9 is refused.
            if (size_t(contentSize) > room || size_t(childrenSize) > room - size_t(contentSize))
                return Fail("chunk " + id + " at byte " + std::to_string(at) + " is larger than its parent");
            const size_t content = at + 12;
            const size_t children = content + size_t(contentSize);
            // Only first-level chunks are interpreted; deeper ones are just checked for fit.
            if (depth == 1 && !Model(id, content, size_t(contentSize))) return false;
            if (!Chunks(children, children + size_t(childrenSize), depth + 1)) return false;
            // Steps over the header, content and children: a chunk at 20 with 12 bytes of content
            // and no children puts the next one at 44.
            at = children + size_t(childrenSize);
        }
        return true;
    }

    // A chunk directly inside MAIN; everything but SIZE, XYZI and RGBA is skipped.
    bool Model(const std::string& id, size_t at, size_t length) {
        if (id == "SIZE") {
            if (length < 12) return Fail("SIZE chunk shorter than 12 bytes");
            if (pendingSize) return Fail("SIZE chunk without its XYZI chunk");
            const Vector3Int s(I32(at), I32(at + 4), I32(at + 8));
            // The upper limit of 256 matches voxel coordinates of one byte each, 0 to 255.
            for (int axis = 0; axis < 3; ++axis)
                if (s[axis] < 1 || s[axis] > VoxReader::MAX_SIDE)
                    return Fail("model size " + std::to_string(s.x) + " x " + std::to_string(s.y) + " x " +
                                std::to_string(s.z) + " outside 1 to " + std::to_string(VoxReader::MAX_SIDE));
            pending = s;
            pendingSize = true;
            return true;
        }
        if (id == "XYZI") {
            if (!pendingSize) return Fail("XYZI chunk without a SIZE chunk before it");
            // The next XYZI needs a SIZE of its own; pending keeps its value for the checks below.
            pendingSize = false;
            if (length < 4) return Fail("XYZI chunk shorter than 4 bytes");
            const int32_t count = I32(at);
            const int64_t volume = int64_t(pending.x) * pending.y * pending.z;
            if (count < 0 || count > volume)
                return Fail("voxel count " + std::to_string(count) + " exceeds the model's volume " +
                            std::to_string(volume));
            // Divides the bytes instead of multiplying the count: 12 bytes hold (12 - 4) / 4 = 2
            // voxels. Passing this also limits the reserve calls below to what the file really
            // contains.
            if (size_t(count) > (length - 4) / 4)
                return Fail("XYZI chunk holds fewer than its " + std::to_string(count) + " voxels");
            out->modelCount += 1;
            // Later models are checked but not kept.
            const bool keep = !haveModel;
            if (keep) {
                out->model.size = pending;
                out->model.voxels.clear();
                out->model.voxels.reserve(size_t(count));
            }
            // Packed positions are sorted here to find duplicates, leaving the model's voxels in
            // file order.
            std::vector<uint32_t> cells;
            cells.reserve(size_t(count));
            for (int32_t i = 0; i < count; ++i) {
                const uint8_t* v = data + at + 4 + size_t(i) * 4;
                const Vector3Int p(v[0], v[1], v[2]);
                // The coordinates come from unsigned bytes, so only the upper bounds need a test.
                if (p.x >= pending.x || p.y >= pending.y || p.z >= pending.z)
                    return Fail("voxel at (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ", " +
                                std::to_string(p.z) + ") lies outside the model");
                // Read uses colorIndex - 1 as an array index, so 0 must never get through.
                if (v[3] == 0)
                    return Fail("voxel at (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ", " +
                                std::to_string(p.z) + ") has colour index 0");
                // Eight bits per axis: (1, 2, 3) becomes 0x010203, and equal cells give equal
                // numbers.
                cells.push_back(uint32_t(p.x) << 16 | uint32_t(p.y) << 8 | uint32_t(p.z));
                if (keep) out->model.voxels.push_back({p, v[3], Color32{}});
            }
            // Sorting puts equal cells next to each other, which is what adjacent_find needs to
            // see them.
            std::sort(cells.begin(), cells.end());
            auto twin = std::adjacent_find(cells.begin(), cells.end());
            if (twin != cells.end())
                return Fail("two voxels in cell (" + std::to_string(*twin >> 16) + ", " +
                            std::to_string((*twin >> 8) & 0xff) + ", " + std::to_string(*twin & 0xff) + ")");
            haveModel = true;
            return true;
        }
        if (id == "RGBA") {
            if (length < 1024) return Fail("RGBA chunk shorter than 1024 bytes");
            for (size_t i = 0; i < 256; ++i) {
                const uint8_t* c = data + at + i * 4;
                // Writes straight into the output, so a second RGBA chunk replaces the first.
                out->palette[i] = Color32{c[0], c[1], c[2], c[3]};
            }
            havePalette = true;
            return true;
        }
        return true;
    }
};

// The format's default palette, as colour index 1 onward: a 6-step colour cube without black,
// then ramps of blue, green, red and grey.
std::array<Color32, 256> BuildDefaultPalette() {
    std::array<Color32, 256> p{};
    size_t i = 0;
    static const uint8_t CUBE[6] = {0xff, 0xcc, 0x99, 0x66, 0x33, 0x00};
    for (uint8_t r : CUBE)
        for (uint8_t g : CUBE)
            for (uint8_t b : CUBE) {
                // Leaving out black makes the cube 6 * 6 * 6 - 1 = 215 entries; the four ramps of
                // ten then fill 215 to 254, and i ends at 255, the last slot.
                if (r == 0 && g == 0 && b == 0) continue;
                p[i++] = Color32{r, g, b, 0xff};
            }
    static const uint8_t RAMP[10] = {0xee, 0xdd, 0xbb, 0xaa, 0x88, 0x77, 0x55, 0x44, 0x22, 0x11};
    for (uint8_t v : RAMP) p[i++] = Color32{0, 0, v, 0xff};
    for (uint8_t v : RAMP) p[i++] = Color32{0, v, 0, 0xff};
    for (uint8_t v : RAMP) p[i++] = Color32{v, 0, 0, 0xff};
    for (uint8_t v : RAMP) p[i++] = Color32{v, v, v, 0xff};
    // The last entry has no colour index.
    p[i] = Color32{0, 0, 0, 0};
    return p;
}

} // namespace

const std::array<Color32, 256>& VoxReader::DefaultPalette() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::array<Color32, 256> palette = BuildDefaultPalette();
    return palette;
}

bool VoxReader::Read(const uint8_t* data, size_t size, std::string_view name, VoxFile& out,
                     std::string& error) {
    out = VoxFile{};
    error.clear();
    Reader r{data, size, {}, &out};
    // Also discards whatever the walk had already stored, so a failed read leaves no partial
    // model.
    auto fail = [&](const std::string& fault) {
        error = std::string(name) + ": " + fault;
        out = VoxFile{};
        return false;
    };
    if (!data && size > 0) return fail("no data");
    // The length test comes first, so memcmp never sees a short buffer, nor a null one of size 0.
    if (size < 8 || std::memcmp(data, "VOX ", 4) != 0) return fail("not a .vox file (no \"VOX \" header)");
    out.version = r.I32(4);
    if (out.version != 150 && out.version != 200)
        return fail("unsupported file version " + std::to_string(out.version));
    // 20 bytes are the 8-byte file header plus MAIN's 12-byte chunk header.
    if (size < 20 || std::memcmp(data + 8, "MAIN", 4) != 0) return fail("no MAIN chunk after the header");
    // MAIN is one chunk holding the rest; bytes after it are ignored.
    const int32_t mainContent = r.I32(12);
    const int32_t mainChildren = r.I32(16);
    if (mainContent < 0 || mainChildren < 0) return fail("chunk MAIN at byte 8 has a negative size");
    if (size_t(mainContent) > size - 20 || size_t(mainChildren) > size - 20 - size_t(mainContent))
        return fail("chunk MAIN at byte 8 is larger than the file");
    const size_t children = 20 + size_t(mainContent);
    if (!r.Chunks(children, children + size_t(mainChildren), 1)) return fail(r.fault);
    // Model notices a lone SIZE only when another SIZE follows; this catches one at the end of the
    // file.
    if (r.pendingSize) return fail("SIZE chunk without its XYZI chunk");
    if (!r.haveModel) return fail("holds no model");
    if (!r.havePalette) out.palette = DefaultPalette();
    // Runs once the palette is final, whether read or default. Index 1 takes entry 0.
    for (VoxVoxel& v : out.model.voxels) v.color = out.palette[size_t(v.colorIndex) - 1];
    return true;
}

} // namespace engine
