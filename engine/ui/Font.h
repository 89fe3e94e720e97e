// A TrueType font baked once into a coverage atlas with stb_truetype, with the metrics text
// layout needs. The bundled DejaVu Sans (regular and bold) is the default.
#pragma once

#include "engine/core/Math.h"

#include <memory>
#include <string>
#include <vector>

namespace engine {

class Texture2D;

class Font {
public:
    // Placement of one glyph at the bake size: a quad relative to the pen on the baseline (y up)
    // and its atlas coordinates (v up).
    struct Glyph {
        Vector2 min{0.0f};
        Vector2 max{0.0f};
        Vector2 uvMin{0.0f};
        Vector2 uvMax{0.0f};
        float advance = 0.0f;
    };

    // Null (with an error logged) when the file cannot be read or is not a font.
    static std::shared_ptr<Font> Load(const std::string& path, float bakePixelHeight = 64.0f);
    // stb_truetype trusts the file it reads: a table directory that does not fit the file is
    // refused before it gets there.
    static bool TablesFit(const std::vector<uint8_t>& data);
    static std::shared_ptr<Font> FromMemory(std::vector<uint8_t> ttf, std::string name,
                                            float bakePixelHeight = 64.0f);
    // "Fonts/DejaVuSans.ttf" and "Fonts/DejaVuSans-Bold.ttf" under the assets folder, loaded once.
    static std::shared_ptr<Font> Default();
    static std::shared_ptr<Font> DefaultBold();

    const std::string& Name() const { return name_; }
    float BakeSize() const { return bakeSize_; }
    // At the bake size, in pixels; descent is negative.
    float Ascent() const { return ascent_; }
    float Descent() const { return descent_; }
    float LineGap() const { return lineGap_; }
    float LineHeight() const { return ascent_ - descent_ + lineGap_; }
    // Null for a character outside the baked ranges.
    const Glyph* Find(uint32_t codepoint) const;
    const std::shared_ptr<Texture2D>& texture() const { return texture_; }

private:
    struct Range {
        uint32_t first;
        uint32_t count;
        size_t offset;
    };
    std::string name_;
    float bakeSize_ = 64.0f;
    float ascent_ = 0.0f;
    float descent_ = 0.0f;
    float lineGap_ = 0.0f;
    std::vector<Range> ranges_;
    std::vector<Glyph> glyphs_;
    std::shared_ptr<Texture2D> texture_;
};

} // namespace engine
