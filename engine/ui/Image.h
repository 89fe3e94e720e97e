// A UI rectangle filled with a colour or a sprite tinted by that colour: panels, icons, button
// backgrounds.
#pragma once

#include "engine/ui/Graphic.h"
#include "engine/ui/Sprite.h"

#include <memory>

namespace engine {

class Image final : public Graphic {
public:
    std::shared_ptr<Sprite> sprite;
    // Keeps the sprite's width-to-height ratio inside the rectangle.
    bool preserveAspect = false;
    static void Reflect(TypeBuilder<Image>& t);

    void Populate(UIMesh& mesh, const UIAffine& toScreen, const Rect& local, float alpha) override;
};

} // namespace engine
