/*
 * Turns an image's local rectangle into a single quad in the UI mesh. Any aspect fitting happens
 * after the move to screen pixels, and an image without a sprite texture still yields a quad, with
 * a null texture.
 */
#include "engine/ui/Image.h"

#include "engine/data/Reflection.h"
#include "engine/render/Texture2D.h"

namespace engine {

void Image::Populate(UIMesh& mesh, const UIAffine& toScreen, const Rect& local, float alpha) {
    Rect r = toScreen.Apply(local);
    Vector2 uvMin(0.0f), uvMax(1.0f);
    std::shared_ptr<Texture2D> texture;
    if (sprite && sprite->texture) {
        texture = sprite->texture;
        uvMin = Vector2(sprite->uvRect.x, sprite->uvRect.y);
        uvMax = uvMin + Vector2(sprite->uvRect.z, sprite->uvRect.w);
        if (preserveAspect) {
            // uvRect is normalised, so it is multiplied by the texture's size to give a ratio in
            // pixels.
            const float spriteAspect = (sprite->uvRect.z * float(texture->Width())) /
                                       std::max(sprite->uvRect.w * float(texture->Height()), 1e-6f);
            const float rectAspect = r.width / std::max(r.height, 1e-6f);
            const Vector2 c = r.center();
            // Shrinks one side about the centre: a square sprite in a 200x100 rectangle has 2 > 1,
            // so width becomes 100 and x moves right by 50.
            if (rectAspect > spriteAspect)
                r.width = r.height * spriteAspect;
            else
                r.height = r.width / spriteAspect;
            r.x = c.x - r.width * 0.5f;
            r.y = c.y - r.height * 0.5f;
        }
    }
    Color c = DrawColor();
    c.a *= alpha;
    mesh.AddQuad(r.min(), r.max(), uvMin, uvMax, Color32(c), texture);
}

void Image::Reflect(TypeBuilder<Image>& t) {
    t.Base<Graphic>().Field("preserveAspect", &Image::preserveAspect);
}

} // namespace engine
