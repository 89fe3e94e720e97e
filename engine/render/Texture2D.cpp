/*
 * Keeps a texture's pixels in a CPU byte array and counts changes in version_. SetPixels,
 * SetFilter and SetWrap raise the count themselves; SetPixel and writes through Pixels() don't, so
 * a run of them needs one Apply() at the end. Rows are packed without padding.
 */
#include "engine/render/Texture2D.h"

#include "engine/render/GpuGarbage.h"

#include <algorithm>
#include <cstring>

namespace engine {

// Sizes below 1 become 1, so GetPixel has a texel to clamp to: 0 x 5 in RGBA8 gives 1 x 5 and 20
// bytes.
Texture2D::Texture2D(int width, int height, TextureFormat format)
    : width_(std::max(width, 1)), height_(std::max(height, 1)), format_(format),
      pixels_(size_t(width_) * size_t(height_) * size_t(BytesPerPixel()), 0) {}

Texture2D::~Texture2D() {
    if (glName) gpu::ReleaseTexture(glEpoch, glName);
}

std::shared_ptr<Texture2D> Texture2D::Create(int width, int height, TextureFormat format) {
    return std::make_shared<Texture2D>(width, height, format);
}

std::shared_ptr<Texture2D> Texture2D::FromPixels(int width, int height, TextureFormat format,
                                                 const uint8_t* pixels) {
    auto t = Create(width, height, format);
    t->SetPixels(pixels);
    return t;
}

const std::shared_ptr<Texture2D>& Texture2D::White() {
    static const std::shared_ptr<Texture2D> white = [] {
        const uint8_t p[4] = {255, 255, 255, 255};
        return FromPixels(1, 1, TextureFormat::RGBA8, p);
    }();
    return white;
}

void Texture2D::SetFilter(FilterMode mode) {
    filter_ = mode;
    Apply();
}
void Texture2D::SetWrap(WrapMode mode) {
    wrap_ = mode;
    Apply();
}

void Texture2D::SetPixels(const uint8_t* pixels) {
    // Null keeps the current pixels but still counts as a change; otherwise the source must hold
    // pixels_.size() bytes.
    if (pixels) std::memcpy(pixels_.data(), pixels, pixels_.size());
    Apply();
}

void Texture2D::SetPixel(int x, int y, const Color32& c) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    // At width 4, texel (2, 1) in RGBA8 starts at byte (1 * 4 + 2) * 4 = 24.
    uint8_t* p = pixels_.data() + (size_t(y) * width_ + x) * BytesPerPixel();
    if (format_ == TextureFormat::A8) {
        p[0] = c.a;
    } else {
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
        p[3] = c.a;
    }
}

Color32 Texture2D::GetPixel(int x, int y) const {
    x = std::clamp(x, 0, width_ - 1);
    y = std::clamp(y, 0, height_ - 1);
    const uint8_t* p = pixels_.data() + (size_t(y) * width_ + x) * BytesPerPixel();
    if (format_ == TextureFormat::A8) return {255, 255, 255, p[0]};
    return {p[0], p[1], p[2], p[3]};
}

} // namespace engine
