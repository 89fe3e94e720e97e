/*
 * Lays out a UTF-8 string and draws it as glyph quads. Measure and Populate both decode the text
 * into codepoints_, break it into lines_ at the scale fontSize / BakeSize, and work from those
 * buffers. The buffers are shared and mutable, so even the const Measure overwrites them, and
 * EmitGlyphs needs both filled for the same text, font and scale.
 */
#include "engine/ui/Text.h"

#include "engine/data/Reflection.h"
#include "engine/render/Texture2D.h"

namespace engine {

namespace {
// Invalid bytes become U+FFFD.
void DecodeUtf8(const std::string& s, std::vector<uint32_t>& out) {
    out.clear();
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The count of continuation bytes comes from the lead byte's top bits; -1 marks a byte
        // that can't start a sequence.
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        // A sequence cut off by the end of the string is caught here, before the loop below would
        // read past it.
        if (extra < 0 || (extra > 0 && i + size_t(extra) >= s.size())) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // The mask keeps the lead byte's payload bits. For C3 A9, extra is 1 and the mask 0x1F, so
        // cp starts at 3 and becomes (3 << 6) | 0x29 = 0xE9.
        uint32_t cp = extra == 0 ? c : c & (0x3F >> extra);
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (d & 0x3F);
        }
        out.push_back(ok ? cp : 0xFFFD);
        // After a bad sequence only one byte is skipped, so a valid character starting inside it
        // is still decoded.
        i += ok ? size_t(extra) + 1 : 1;
    }
}

// Uses the same '?' fallback as EmitGlyphs, so measured widths match the drawn pen steps. A font
// with neither glyph gives 0.
float Advance(const Font& f, uint32_t cp, float k) {
    const Font::Glyph* g = f.Find(cp);
    if (!g) g = f.Find('?');
    return g ? g->advance * k : 0.0f;
}
} // namespace

std::shared_ptr<Font> Text::ActiveFont() const {
    if (font) return font;
    return fontStyle == FontStyle::Bold ? Font::DefaultBold() : Font::Default();
}

// Fills `out` with half-open codepoint ranges and their widths. At least one line comes out, even
// for empty text, so callers can subtract 1 from the line count.
void Text::BreakLines(const Font& f, float k, float width, std::vector<Line>& out) const {
    out.clear();
    const std::vector<uint32_t>& cps = codepoints_;
    size_t begin = 0;
    float run = 0.0f;
    // The last space on the current line, where it may break.
    size_t lastSpace = SIZE_MAX;
    float widthAtSpace = 0.0f;
    for (size_t i = 0; i < cps.size(); ++i) {
        if (cps[i] == '\n') {
            out.push_back({begin, i, run});
            begin = i + 1;
            run = 0.0f;
            lastSpace = SIZE_MAX;
            continue;
        }
        const float a = Advance(f, cps[i], k);
        // With advances of 10 and width 50, "aaa bbb" overflows at the second b: line {0, 3} is
        // closed with width 30, and the next starts at 4 with run 10. The i > begin test puts at
        // least one character on each wrapped line, however narrow the rectangle, and a space
        // never triggers a break.
        if (wrap && width > 0.0f && run + a > width && i > begin && cps[i] != ' ') {
            if (lastSpace != SIZE_MAX) {
                out.push_back({begin, lastSpace, widthAtSpace});
                begin = lastSpace + 1;
                run = 0.0f;
                // The characters between the space and i move to the new line, so their width is
                // summed again.
                for (size_t j = begin; j < i; ++j) run += Advance(f, cps[j], k);
            } else {
                // With no space to break at, the word itself is split before the character that
                // doesn't fit.
                out.push_back({begin, i, run});
                begin = i;
                run = 0.0f;
            }
            lastSpace = SIZE_MAX;
        }
        if (cps[i] == ' ') {
            lastSpace = i;
            // Taken before the space's own advance is added, so the space at a break doesn't count
            // in the line's width and throw off centred or right-aligned text.
            widthAtSpace = run;
        }
        run += a;
    }
    out.push_back({begin, cps.size(), run});
}

Vector2 Text::Measure(float width) const {
    const std::shared_ptr<Font> f = ActiveFont();
    if (!f) return Vector2(0.0f);
    DecodeUtf8(text, codepoints_);
    const float k = fontSize / f->BakeSize();
    BreakLines(*f, k, width, lines_);
    float widest = 0.0f;
    for (const Line& l : lines_) widest = std::max(widest, l.width);
    const float lineHeight = f->LineHeight() * k * lineSpacing;
    // lineSpacing acts only between baselines: a single line is ascent minus descent high whatever
    // its value. EmitGlyphs computes its block height the same way.
    const float height = float(lines_.size() - 1) * lineHeight + (f->Ascent() - f->Descent()) * k;
    return Vector2(widest, height);
}

void Text::Populate(UIMesh& mesh, const UIAffine& toScreen, const Rect& local, float alpha) {
    if (text.empty()) return;
    const std::shared_ptr<Font> f = ActiveFont();
    if (!f) return;
    DecodeUtf8(text, codepoints_);
    const float k = fontSize / f->BakeSize();
    BreakLines(*f, k, local.width, lines_);

    if (outlineWidth > 0.0f && outlineColor.a > 0.0f) {
        Color o = outlineColor;
        // The label's own alpha is included so that the outline fades with the glyphs.
        o.a *= alpha * DrawColor().a;
        // Eight copies around the glyph make a ring with no gaps at the diagonals.
        static constexpr float DIRECTIONS[8][2] = {{1, 0},
                                                   {-1, 0},
                                                   {0, 1},
                                                   {0, -1},
                                                   {0.7071f, 0.7071f},
                                                   {-0.7071f, 0.7071f},
                                                   {0.7071f, -0.7071f},
                                                   {-0.7071f, -0.7071f}};
        for (const auto& d : DIRECTIONS)
            EmitGlyphs(mesh, toScreen, local, *f, k, Vector2(d[0], d[1]) * outlineWidth, Color32(o));
    }
    Color c = DrawColor();
    c.a *= alpha;
    EmitGlyphs(mesh, toScreen, local, *f, k, Vector2(0.0f), Color32(c));
}

void Text::EmitGlyphs(UIMesh& mesh, const UIAffine& toScreen, const Rect& local, const Font& f, float k,
                      const Vector2& offset, const Color32& color) const {
    // Depends on the order of TextAnchor, three columns per row: MiddleRight is 5, giving column 5
    // % 3 = 2 and row 5 / 3 = 1.
    const int column = static_cast<int>(alignment) % 3;
    const int row = static_cast<int>(alignment) / 3;
    const float lineHeight = f.LineHeight() * k * lineSpacing;
    const float ascent = f.Ascent() * k;
    const float block = float(lines_.size() - 1) * lineHeight + (f.Ascent() - f.Descent()) * k;
    float top = local.y + local.height;
    if (row == 1)
        top = local.y + local.height * 0.5f + block * 0.5f;
    else if (row == 2)
        top = local.y + block;

    const std::shared_ptr<Texture2D>& atlas = f.texture();
    float baseline = top - ascent;
    for (const Line& line : lines_) {
        float pen = local.x;
        if (column == 1)
            pen = local.x + (local.width - line.width) * 0.5f;
        else if (column == 2)
            pen = local.x + local.width - line.width;
        for (size_t i = line.begin; i < line.end; ++i) {
            const Font::Glyph* g = f.Find(codepoints_[i]);
            if (!g) g = f.Find('?');
            if (!g) continue;
            // Glyphs with no width, such as a blank, add no quad but still advance the pen.
            if (g->max.x > g->min.x) {
                // The offset is added before the transform, so an outline's width scales with the
                // canvas.
                const Vector2 origin = Vector2(pen, baseline) + offset;
                const Vector2 a = toScreen.Apply(origin + g->min * k);
                const Vector2 b = toScreen.Apply(origin + g->max * k);
                mesh.AddQuad(glm::min(a, b), glm::max(a, b), g->uvMin, g->uvMax, color, atlas);
            }
            pen += g->advance * k;
        }
        // y points up, so later lines have lower baselines.
        baseline -= lineHeight;
    }
}

void Text::Reflect(TypeBuilder<Text>& t) {
    t.Base<Graphic>()
        .Field("text", &Text::text)
        .Field("fontStyle", &Text::fontStyle)
        .Field("fontSize", &Text::fontSize)
        .Field("alignment", &Text::alignment)
        .Field("lineSpacing", &Text::lineSpacing)
        .Field("wrap", &Text::wrap)
        .Field("outlineColor", &Text::outlineColor)
        .Field("outlineWidth", &Text::outlineWidth);
}

} // namespace engine
