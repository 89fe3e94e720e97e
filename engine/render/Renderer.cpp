/*
 * Gives a renderer its own copies of shared materials the first time they are asked for.
 * materials_ and owned_ run in parallel: a true flag marks a slot cloned by materials(), and the
 * setters clear the flag of each slot they write. Reading through material() clones the whole
 * list, not just slot 0.
 */
#include "engine/render/Renderer.h"

#include "engine/data/Reflection.h"

namespace engine {

Renderer::Renderer(const Renderer& other)
    : Component(other), shadowCastingMode(other.shadowCastingMode), receiveShadows(other.receiveShadows),
      materials_(other.materials_), owned_(other.materials_.size(), false) {}

Renderer::~Renderer() = default;

void Renderer::SetSharedMaterials(std::vector<std::shared_ptr<Material>> materials) {
    materials_ = std::move(materials);
    owned_.assign(materials_.size(), false);
}

void Renderer::SetSharedMaterial(std::shared_ptr<Material> material) {
    if (materials_.empty()) {
        materials_.push_back(std::move(material));
        owned_.push_back(false);
    } else {
        materials_[0] = std::move(material);
        owned_[0] = false;
    }
}

const std::vector<std::shared_ptr<Material>>& Renderer::materials() {
    // The list can be set without its flags, so both are brought to one length before indexing.
    owned_.resize(materials_.size(), false);
    for (size_t i = 0; i < materials_.size(); ++i) {
        // Empty slots stay null and unowned, so a material put there later is still cloned.
        if (owned_[i] || !materials_[i]) continue;
        auto copy = std::make_shared<Material>(*materials_[i]);
        copy->SetName(materials_[i]->Name() + " (Instance)");
        materials_[i] = std::move(copy);
        owned_[i] = true;
    }
    return materials_;
}

std::shared_ptr<Material> Renderer::material() {
    const auto& m = materials();
    return m.empty() ? nullptr : m[0];
}

void Renderer::SetMaterial(std::shared_ptr<Material> material) {
    SetSharedMaterial(std::move(material));
}

void Renderer::Reflect(TypeBuilder<Renderer>& t) {
    // Slots without an owned_ entry count as shared, so the list can be set alone.
    t.Field("materials", &Renderer::materials_)
        .Field("shadowCastingMode", &Renderer::shadowCastingMode)
        .Field("receiveShadows", &Renderer::receiveShadows);
}

} // namespace engine
