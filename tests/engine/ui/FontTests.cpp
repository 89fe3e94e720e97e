// Fonts come from the asset folder and may be damaged: a bad file is refused with a logged error,
// never read past its end.
#include "engine/core/LogCapture.h"
#include "engine/ui/Font.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// A TrueType header with one table record whose offset and length are given.
std::vector<uint8_t> OneTableFont(uint32_t offset, uint32_t length, size_t totalSize) {
    std::vector<uint8_t> bytes(totalSize, 0);
    auto put = [&](size_t at, uint32_t value, int width) {
        for (int i = width - 1; i >= 0; --i, value >>= 8) bytes[at + size_t(i)] = uint8_t(value & 0xFF);
    };
    put(0, 0x00010000, 4);
    put(4, 1, 2);
    put(12, 0x636D6170, 4); // 'cmap'
    put(20, offset, 4);
    put(24, length, 4);
    return bytes;
}

struct BadFont {
    const char* name;
    std::vector<uint8_t> bytes;
};

TEST(Font, DamagedFile_IsRefusedWithAnErrorNamingIt) {
    const BadFont cases[] = {
        {"empty", {}},
        {"shorter than its header", {0, 1, 0, 0, 0}},
        {"not a font", std::vector<uint8_t>(64, 0x41)},
        {"table past the end", OneTableFont(0xFFFFFF00u, 16, 64)},
        {"table longer than the file", OneTableFont(28, 0x7FFFFFFFu, 64)},
        {"more tables than fit",
         [] {
             auto b = OneTableFont(28, 4, 64);
             b[4] = 0x10; // 4096 tables in 64 bytes
             return b;
         }()},
    };
    for (const BadFont& c : cases) {
        SCOPED_TRACE(c.name);
        engine::LogCapture log;
        EXPECT_EQ(engine::Font::FromMemory(c.bytes, "Fonts/Broken.ttf"), nullptr);
        EXPECT_TRUE(log.Has(engine::LogType::Error, "Fonts/Broken.ttf"));
    }
}

TEST(Font, BundledFont_PassesTheTableCheckAndLoads) {
    auto font = engine::Font::Load(CHAINSLASH_SOURCE_DIR "/assets/Fonts/DejaVuSans.ttf");
    EXPECT_NE(font, nullptr);
}

} // namespace
