// A 2D texture from RGBA8 or A8 pixels (sprites, font atlases, material maps). The pixels live on
// the CPU side; the renderer uploads them when first drawn and again after Apply().
#pragma once

#include "engine/core/Color.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace engine {

enum class TextureFormat : uint8_t {
    RGBA8,
    // Coverage only (font atlases): samples as white with the byte as alpha.
    A8,
};
enum class FilterMode : uint8_t { Point, Bilinear };
enum class WrapMode : uint8_t { Clamp, Repeat };

class Texture2D {
public:
    Texture2D(int width, int height, TextureFormat format = TextureFormat::RGBA8);
    ~Texture2D();
    Texture2D(const Texture2D&) = delete;
    Texture2D& operator=(const Texture2D&) = delete;

    static std::shared_ptr<Texture2D> Create(int width, int height,
                                             TextureFormat format = TextureFormat::RGBA8);
    // `pixels` holds width * height texels of the texture's format, rows bottom to top.
    static std::shared_ptr<Texture2D> FromPixels(int width, int height, TextureFormat format,
                                                 const uint8_t* pixels);
    // A 1x1 white texture, the default for texture slots left empty.
    static const std::shared_ptr<Texture2D>& White();

    int Width() const { return width_; }
    int Height() const { return height_; }
    TextureFormat Format() const { return format_; }
    int BytesPerPixel() const { return format_ == TextureFormat::RGBA8 ? 4 : 1; }
    FilterMode Filter() const { return filter_; }
    void SetFilter(FilterMode mode);
    WrapMode Wrap() const { return wrap_; }
    void SetWrap(WrapMode mode);

    std::vector<uint8_t>& Pixels() { return pixels_; }
    const std::vector<uint8_t>& Pixels() const { return pixels_; }
    void SetPixels(const uint8_t* pixels);
    void SetPixel(int x, int y, const Color32& c);
    Color32 GetPixel(int x, int y) const;
    // Marks the pixels changed so the next draw uploads them again.
    void Apply() { ++version_; }

    uint32_t Version() const { return version_; }

    // Renderer side: the GL name and the version it holds (0 = not uploaded).
    uint32_t glName = 0;
    uint32_t glVersion = 0;
    uint32_t glEpoch = 0;

private:
    int width_ = 0;
    int height_ = 0;
    TextureFormat format_ = TextureFormat::RGBA8;
    FilterMode filter_ = FilterMode::Bilinear;
    WrapMode wrap_ = WrapMode::Clamp;
    std::vector<uint8_t> pixels_;
    uint32_t version_ = 1;
};

} // namespace engine
