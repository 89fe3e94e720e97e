/*
 * Collects the materials of the live renderers into one cached list, which holds shared references
 * until the component is destroyed.
 */
#include "characters/JointRelationships.h"

#include "engine/data/Reflection.h"
#include "engine/render/Renderer.h"

namespace {
constexpr size_t MATERIAL_CAPACITY = 16;
}

const std::vector<std::shared_ptr<engine::Material>>& JointRelationships::Materials() {
    // An empty result is not remembered: the renderers are read again on each call until one
    // yields a material.
    if (!materials.empty()) return materials;
    materials.reserve(MATERIAL_CAPACITY);
    for (const auto& handle : renderers)
        if (engine::Renderer* renderer = handle.Get())
            for (const auto& material : renderer->materials()) materials.push_back(material);
    return materials;
}

void JointRelationships::OnDestroy() {
    materials.clear();
}

void JointRelationships::Reflect(engine::TypeBuilder<JointRelationships>& t) {
    t.Field("renderers", &JointRelationships::renderers);
}
