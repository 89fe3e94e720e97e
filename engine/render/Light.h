// A directional light: colour, intensity and shadows. The renderer lights the scene with the
// brightest enabled one.
#pragma once

#include "engine/core/Color.h"
#include "engine/core/Component.h"

#include <vector>

namespace engine {

template <class T>
class TypeBuilder;

enum class LightShadows : uint8_t { None, Hard, Soft };

class Light final : public Component {
public:
    Light() = default;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    Color color{1.0f, 0.96f, 0.88f, 1.0f};
    float intensity = 1.0f;
    LightShadows shadows = LightShadows::Soft;
    // 0 = no darkening, 1 = full.
    float shadowStrength = 0.8f;
    // Both in shadow-map texels: along the light and along the surface normal.
    float shadowBias = 1.0f;
    float shadowNormalBias = 1.0f;

    static const std::vector<Light*>& All();
    // The light the renderer uses: the enabled light with the highest intensity, or null.
    static Light* Sun();

    static void Reflect(TypeBuilder<Light>& t);

private:
    void Unregister();
    bool registered_ = false;
};

} // namespace engine
