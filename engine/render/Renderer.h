// Base of everything that draws with materials (mesh renderers; particle and line renderers
// build on it too). Holds the shared materials, hands out per-renderer instances, and reports
// world bounds.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Geometry.h"
#include "engine/render/Material.h"

#include <memory>
#include <vector>

namespace engine {

template <class T>
class TypeBuilder;

enum class ShadowCastingMode : uint8_t { Off, On };

class Renderer : public Component {
public:
    Renderer() = default;
    // A copy shares the original's current materials and owns no instances of its own.
    Renderer(const Renderer& other);
    ~Renderer() override;

    const std::vector<std::shared_ptr<Material>>& sharedMaterials() const { return materials_; }
    void SetSharedMaterials(std::vector<std::shared_ptr<Material>> materials);
    std::shared_ptr<Material> sharedMaterial() const { return materials_.empty() ? nullptr : materials_[0]; }
    void SetSharedMaterial(std::shared_ptr<Material> material);

    // This renderer's own copies: the first call replaces every shared material with an instance;
    // later calls return the same instances. They are released when the renderer is destroyed.
    const std::vector<std::shared_ptr<Material>>& materials();
    std::shared_ptr<Material> material();
    void SetMaterial(std::shared_ptr<Material> material);
    // True when slot i holds an instance this renderer made.
    bool IsInstance(size_t i) const { return i < owned_.size() && owned_[i]; }

    ShadowCastingMode shadowCastingMode = ShadowCastingMode::On;
    bool receiveShadows = true;

    // World-space axis-aligned bounds.
    virtual Bounds bounds() const { return Bounds(); }

    // Data files set the shared materials as "materials".
    static void Reflect(TypeBuilder<Renderer>& t);

private:
    std::vector<std::shared_ptr<Material>> materials_;
    // Per slot: made by materials() (true) or given by the scene (false).
    std::vector<bool> owned_;
};

} // namespace engine
