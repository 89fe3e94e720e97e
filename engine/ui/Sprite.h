// A picture for images: a texture and the part of it to show (normalised, bottom-left origin).
#pragma once

#include "engine/core/Math.h"

#include <memory>
#include <string>

namespace engine {

class Texture2D;

struct Sprite {
    std::string name;
    std::shared_ptr<Texture2D> texture;
    // x, y, width, height in texture units.
    Vector4 uvRect{0.0f, 0.0f, 1.0f, 1.0f};

    static std::shared_ptr<Sprite> Create(std::shared_ptr<Texture2D> texture, std::string name = "") {
        auto s = std::make_shared<Sprite>();
        s->name = std::move(name);
        s->texture = std::move(texture);
        return s;
    }
};

} // namespace engine
