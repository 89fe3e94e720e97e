// A UI label drawn with a baked TrueType font: size in canvas units, colour, alignment in its
// rectangle, word wrap at the rectangle's width.
#pragma once

#include "engine/ui/Font.h"
#include "engine/ui/Graphic.h"

#include <memory>
#include <string>
#include <vector>

namespace engine {

enum class TextAnchor : uint8_t {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight,
};
enum class FontStyle : uint8_t { Normal, Bold };

class Text final : public Graphic {
public:
    Text() { raycastTarget = false; }

    std::string text;
    // Null uses the bundled font of fontStyle.
    std::shared_ptr<Font> font;
    FontStyle fontStyle = FontStyle::Normal;
    // Line height of the font in canvas units (the em size).
    float fontSize = 14.0f;
    TextAnchor alignment = TextAnchor::UpperLeft;
    float lineSpacing = 1.0f;
    // Breaks lines between words at the rectangle's width; otherwise lines run past it.
    bool wrap = true;
    // A ring of this colour drawn behind the glyphs, outlineWidth canvas units wide, so a headline
    // reads over any background; none at width 0.
    Color outlineColor = Color(0.0f, 0.0f, 0.0f, 1.0f);
    float outlineWidth = 0.0f;
    static void Reflect(TypeBuilder<Text>& t);

    // The font drawn with.
    std::shared_ptr<Font> ActiveFont() const;
    // Width of the widest line and height of all lines, in canvas units, laid out in `width`.
    Vector2 Measure(float width) const;

    void Populate(UIMesh& mesh, const UIAffine& toScreen, const Rect& local, float alpha) override;

private:
    struct Line {
        size_t begin;
        size_t end;
        float width;
    };
    // Breaks `text` into lines for a rectangle `width` wide, at glyph scale k.
    void BreakLines(const Font& f, float k, float width, std::vector<Line>& out) const;
    // Emits the laid-out glyphs shifted by `offset` canvas units in `color`.
    void EmitGlyphs(UIMesh& mesh, const UIAffine& toScreen, const Rect& local, const Font& f, float k,
                    const Vector2& offset, const Color32& color) const;

    mutable std::vector<uint32_t> codepoints_;
    mutable std::vector<Line> lines_;
};

} // namespace engine
