/*
 * Bakes a font file into a single coverage texture and a table of glyph quads. Load reads the
 * bytes and passes them to FromMemory, which checks the table directory, packs each character
 * range with stb_truetype, flips the image and converts the glyph boxes to y up. Find then maps a
 * character to its glyph through the recorded ranges.
 */
#include "engine/ui/Font.h"

#include "engine/core/Log.h"
#include "engine/core/Paths.h"
#include "engine/render/Texture2D.h"

#define STB_RECT_PACK_IMPLEMENTATION
#include <stb/stb_rect_pack.h>
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>

#include <fstream>
#include <iterator>

namespace engine {

namespace {
constexpr int ATLAS_SIZE = 1024;
// Printable ASCII, Latin-1, and the punctuation texts of the game use.
struct BakeRange {
    uint32_t first;
    uint32_t count;
};
// Each entry is a first character and a count: 32 to 126, 160 to 255 and 0x2010 to 0x2027.
constexpr BakeRange BAKE_RANGES[] = {{32, 95}, {160, 96}, {0x2010, 0x18}};
} // namespace

std::shared_ptr<Font> Font::Load(const std::string& path, float bakePixelHeight) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Log::Error("Font: cannot read " + path);
        return nullptr;
    }
    // The extra parentheses stop this line from being parsed as a function declaration.
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return FromMemory(std::move(data), path, bakePixelHeight);
}

bool Font::TablesFit(const std::vector<uint8_t>& data) {
    // Font files store numbers high byte first: 00 01 00 00 reads as 0x00010000. The caller must
    // have checked that the bytes exist.
    auto read = [&](size_t at, int bytes) {
        uint32_t value = 0;
        for (int i = 0; i < bytes; ++i) value = value << 8 | data[at + size_t(i)];
        return value;
    };
    if (data.size() < 12) return false;
    const uint32_t version = read(0, 4);
    // TrueType outlines ("\0\1\0\0" or "true") or CFF ones ("OTTO").
    if (version != 0x00010000 && version != 0x74727565 && version != 0x4F54544F) return false;
    const size_t tables = read(4, 2);
    // A 12-byte header is followed by one 16-byte record per table, with the offset at byte 8 and
    // the length at byte 12.
    if (tables == 0 || 12 + 16 * tables > data.size()) return false;
    for (size_t i = 0; i < tables; ++i) {
        const size_t offset = read(12 + 16 * i + 8, 4), length = read(12 + 16 * i + 12, 4);
        // Testing the offset first keeps the subtraction from wrapping. In a 1000-byte file,
        // offset 900 with length 200 is refused because only 100 bytes remain.
        if (offset > data.size() || length > data.size() - offset) return false;
    }
    return true;
}

std::shared_ptr<Font> Font::FromMemory(std::vector<uint8_t> ttf, std::string name, float bakePixelHeight) {
    stbtt_fontinfo info;
    // The order matters: stb_truetype must not see the data until TablesFit has accepted it.
    if (!TablesFit(ttf) || !stbtt_InitFont(&info, ttf.data(), stbtt_GetFontOffsetForIndex(ttf.data(), 0))) {
        Log::Error("Font: " + name + " is not a TrueType font");
        return nullptr;
    }
    auto font = std::make_shared<Font>();
    font->name_ = std::move(name);
    font->bakeSize_ = bakePixelHeight;
    const float scale = stbtt_ScaleForPixelHeight(&info, bakePixelHeight);
    int ascent = 0, descent = 0, lineGap = 0;
    stbtt_GetFontVMetrics(&info, &ascent, &descent, &lineGap);
    font->ascent_ = float(ascent) * scale;
    font->descent_ = float(descent) * scale;
    font->lineGap_ = float(lineGap) * scale;

    std::vector<uint8_t> coverage(ATLAS_SIZE * ATLAS_SIZE);
    stbtt_pack_context pack;
    if (!stbtt_PackBegin(&pack, coverage.data(), ATLAS_SIZE, ATLAS_SIZE, 0, 2, nullptr)) {
        Log::Error("Font: cannot start packing " + font->name_);
        return nullptr;
    }
    stbtt_PackSetOversampling(&pack, 2, 2);
    std::vector<stbtt_packedchar> packed;
    for (const BakeRange& r : BAKE_RANGES) {
        std::vector<stbtt_packedchar> chars(r.count);
        // A range that does not fit completely only logs a warning; the font is still built.
        if (!stbtt_PackFontRange(&pack, ttf.data(), 0, bakePixelHeight, int(r.first), int(r.count),
                                 chars.data()))
            Log::Warning("Font: " + font->name_ + " did not fit every glyph from " + std::to_string(r.first));
        // Recorded before the insert, so the offset is the index of the range's first glyph: 0, 95
        // and 191 for the three ranges.
        font->ranges_.push_back({r.first, r.count, packed.size()});
        packed.insert(packed.end(), chars.begin(), chars.end());
    }
    stbtt_PackEnd(&pack);

    // stb writes rows top to bottom; textures hold them bottom to top.
    std::vector<uint8_t> flipped(coverage.size());
    for (int y = 0; y < ATLAS_SIZE; ++y)
        std::copy_n(&coverage[size_t(ATLAS_SIZE - 1 - y) * ATLAS_SIZE], ATLAS_SIZE,
                    &flipped[size_t(y) * ATLAS_SIZE]);
    font->texture_ = Texture2D::FromPixels(ATLAS_SIZE, ATLAS_SIZE, TextureFormat::A8, flipped.data());

    const float inv = 1.0f / float(ATLAS_SIZE);
    font->glyphs_.reserve(packed.size());
    for (const stbtt_packedchar& c : packed) {
        Glyph g;
        // stb measures y downwards from the baseline, so y is negated and the ends swap: yoff -40
        // and yoff2 10 become min.y -10 and max.y 40. The v coordinates swap likewise to match the
        // flipped rows.
        g.min = Vector2(c.xoff, -c.yoff2);
        g.max = Vector2(c.xoff2, -c.yoff);
        g.uvMin = Vector2(float(c.x0) * inv, 1.0f - float(c.y1) * inv);
        g.uvMax = Vector2(float(c.x1) * inv, 1.0f - float(c.y0) * inv);
        g.advance = c.xadvance;
        font->glyphs_.push_back(g);
    }
    return font;
}

const Font::Glyph* Font::Find(uint32_t codepoint) const {
    // For character 233 the second range gives 95 + (233 - 160) = glyph 168.
    for (const Range& r : ranges_)
        if (codepoint >= r.first && codepoint < r.first + r.count)
            return &glyphs_[r.offset + (codepoint - r.first)];
    return nullptr;
}

std::shared_ptr<Font> Font::Default() {
    static std::shared_ptr<Font> font;
    // A failed load leaves the pointer null, so the next call tries again.
    if (!font) font = Load(Paths::AssetsDir() + "Fonts/DejaVuSans.ttf");
    return font;
}

std::shared_ptr<Font> Font::DefaultBold() {
    static std::shared_ptr<Font> font;
    if (!font) font = Load(Paths::AssetsDir() + "Fonts/DejaVuSans-Bold.ttf");
    return font;
}

} // namespace engine
