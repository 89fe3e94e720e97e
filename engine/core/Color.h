// Colors as four floats (Color) and four bytes (Color32), with the conversions renderers, UI and
// particle code need: interpolation, HSV and the sRGB transfer curve.
#pragma once

#include <cstdint>

namespace engine {

struct Color32;

struct Color {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    constexpr Color() = default;
    constexpr Color(float r, float g, float b, float a = 1.0f) : r(r), g(g), b(b), a(a) {}
    Color(const Color32& c);

    static const Color White;
    static const Color Black;
    static const Color Red;
    static const Color Green;
    static const Color Blue;
    static const Color Clear;
    static const Color Gray;
    static const Color Yellow;
    static const Color Cyan;
    static const Color Magenta;

    static Color Lerp(const Color& a, const Color& b, float t);
    static Color LerpUnclamped(const Color& a, const Color& b, float t);
    // Hue, saturation and value, each in [0, 1]; alpha is ignored.
    static void RGBToHSV(const Color& rgb, float& h, float& s, float& v);
    // Opaque color from hue, saturation and value in [0, 1]; without hdr the channels are clamped to 1.
    static Color HSVToRGB(float h, float s, float v, bool hdr = true);

    // sRGB to linear and back, per color channel; alpha stays as it is.
    Color ToLinear() const;
    Color ToGamma() const;
    float MaxColorComponent() const;
    float Grayscale() const;

    constexpr Color operator+(const Color& o) const { return {r + o.r, g + o.g, b + o.b, a + o.a}; }
    constexpr Color operator-(const Color& o) const { return {r - o.r, g - o.g, b - o.b, a - o.a}; }
    constexpr Color operator*(const Color& o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
    constexpr Color operator*(float s) const { return {r * s, g * s, b * s, a * s}; }
    constexpr Color operator/(float s) const { return {r / s, g / s, b / s, a / s}; }
    Color& operator+=(const Color& o) { return *this = *this + o; }
    Color& operator-=(const Color& o) { return *this = *this - o; }
    Color& operator*=(const Color& o) { return *this = *this * o; }
    Color& operator*=(float s) { return *this = *this * s; }
    constexpr bool operator==(const Color& o) const = default;
};

constexpr Color operator*(float s, const Color& c) {
    return c * s;
}

inline constexpr Color Color::White{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr Color Color::Black{0.0f, 0.0f, 0.0f, 1.0f};
inline constexpr Color Color::Red{1.0f, 0.0f, 0.0f, 1.0f};
inline constexpr Color Color::Green{0.0f, 1.0f, 0.0f, 1.0f};
inline constexpr Color Color::Blue{0.0f, 0.0f, 1.0f, 1.0f};
inline constexpr Color Color::Clear{0.0f, 0.0f, 0.0f, 0.0f};
inline constexpr Color Color::Gray{0.5f, 0.5f, 0.5f, 1.0f};
inline constexpr Color Color::Yellow{1.0f, 1.0f, 0.0f, 1.0f};
inline constexpr Color Color::Cyan{0.0f, 1.0f, 1.0f, 1.0f};
inline constexpr Color Color::Magenta{1.0f, 0.0f, 1.0f, 1.0f};

struct Color32 {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 0;

    constexpr Color32() = default;
    constexpr Color32(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) : r(r), g(g), b(b), a(a) {}
    // Channels are clamped to [0, 1] and rounded to the nearest byte.
    Color32(const Color& c);

    static Color32 Lerp(const Color32& a, const Color32& b, float t);
    constexpr bool operator==(const Color32& o) const = default;
};

} // namespace engine
