// Color arithmetic and conversions.
#include "engine/core/Color.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

float Clamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}

uint8_t ToByte(float v) {
    // Clamping first keeps values above 1 from wrapping in the byte. Rounding is to nearest: 0.5
    // gives 127.5 and is stored as 128.
    return static_cast<uint8_t>(std::lround(Clamp01(v) * 255.0f));
}

float SrgbToLinear(float c) {
    // The sRGB curve is a straight line near black and a power above it, so 0.5 becomes about
    // 0.214. Negative input takes the straight part and never reaches pow.
    if (c <= 0.04045f) return c / 12.92f;
    return std::pow((c + 0.055f) / 1.055f, 2.4f);
}

float LinearToSrgb(float c) {
    // The threshold is the other curve's limit after conversion: 0.04045 / 12.92 is about
    // 0.0031308.
    if (c <= 0.0031308f) return c * 12.92f;
    return 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
}

} // namespace

Color::Color(const Color32& c) : r(c.r / 255.0f), g(c.g / 255.0f), b(c.b / 255.0f), a(c.a / 255.0f) {}

Color Color::Lerp(const Color& a, const Color& b, float t) {
    return LerpUnclamped(a, b, Clamp01(t));
}

Color Color::LerpUnclamped(const Color& a, const Color& b, float t) {
    // A t outside 0..1 extrapolates: from 0.2 to 0.6 at 1.5 gives 0.8.
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

void Color::RGBToHSV(const Color& rgb, float& h, float& s, float& v) {
    float maxC = std::max({rgb.r, rgb.g, rgb.b});
    float minC = std::min({rgb.r, rgb.g, rgb.b});
    float delta = maxC - minC;
    v = maxC;
    // Black has no maximum to divide by, so its saturation is set to 0.
    s = maxC > 0.0f ? delta / maxC : 0.0f;
    if (delta <= 0.0f) {
        h = 0.0f;
        return;
    }
    // Hue counts in sixths of the circle, with red at 0, green at 2 and blue at 4. For (1, 0, 0.5)
    // the sector is -0.5, wraps to 5.5 and gives a hue of about 0.917.
    float sector;
    if (maxC == rgb.r) {
        sector = (rgb.g - rgb.b) / delta;
        if (sector < 0.0f) sector += 6.0f;
    } else if (maxC == rgb.g) {
        sector = 2.0f + (rgb.b - rgb.r) / delta;
    } else {
        sector = 4.0f + (rgb.r - rgb.g) / delta;
    }
    h = sector / 6.0f;
    // A tiny negative sector plus 6 can round to exactly 6, which is hue 0 again.
    if (h >= 1.0f) h -= 1.0f;
}

Color Color::HSVToRGB(float h, float s, float v, bool hdr) {
    Color result(v, v, v, 1.0f);
    if (s > 0.0f) {
        // Hue is a circle: 1 is the same as 0, and values outside [0, 1] wrap.
        if (!std::isfinite(h)) h = 0.0f;
        float h6 = (h - std::floor(h)) * 6.0f;
        float sector = std::floor(h6);
        float f = h6 - sector;
        float p = v * (1.0f - s);
        float q = v * (1.0f - s * f);
        float t = v * (1.0f - s * (1.0f - f));
        // Hue 0.5 at full saturation and value gives sector 3 with f 0, so p is 0, q is 1 and the
        // result is cyan. The remainder sends a sector rounded up to 6 back to red.
        switch (static_cast<int>(sector) % 6) {
        case 0:
            result = {v, t, p};
            break;
        case 1:
            result = {q, v, p};
            break;
        case 2:
            result = {p, v, t};
            break;
        case 3:
            result = {p, q, v};
            break;
        case 4:
            result = {t, p, v};
            break;
        default:
            result = {v, p, q};
            break;
        }
    }
    // With hdr set, a value above 1 passes through unclamped.
    if (!hdr) {
        result.r = Clamp01(result.r);
        result.g = Clamp01(result.g);
        result.b = Clamp01(result.b);
    }
    return result;
}

Color Color::ToLinear() const {
    // Alpha is not gamma encoded, so it passes through unchanged.
    return {SrgbToLinear(r), SrgbToLinear(g), SrgbToLinear(b), a};
}

Color Color::ToGamma() const {
    return {LinearToSrgb(r), LinearToSrgb(g), LinearToSrgb(b), a};
}

float Color::MaxColorComponent() const {
    return std::max({r, g, b});
}

float Color::Grayscale() const {
    // The weights add up to 1, so a grey keeps its own level.
    return 0.299f * r + 0.587f * g + 0.114f * b;
}

Color32::Color32(const Color& c) : r(ToByte(c.r)), g(ToByte(c.g)), b(ToByte(c.b)), a(ToByte(c.a)) {}

Color32 Color32::Lerp(const Color32& a, const Color32& b, float t) {
    t = Clamp01(t);
    auto mix = [t](uint8_t from, uint8_t to) {
        // Rounds to nearest: halfway from 10 to 13 is 11.5 and gives 12.
        return static_cast<uint8_t>(std::lround(from + (static_cast<float>(to) - from) * t));
    };
    return {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), mix(a.a, b.a)};
}

} // namespace engine
