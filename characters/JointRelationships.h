// Names the renderers that show one ragdoll part and hands out their own material instances,
// which the ragdoll tints at death and burns.
#pragma once

#include "engine/core/Component.h"

#include <memory>
#include <vector>

namespace engine {
class Material;
class Renderer;
template <class T>
class TypeBuilder;
} // namespace engine

class JointRelationships : public engine::Component {
public:
    const std::vector<engine::Handle<engine::Renderer>>& Renderers() const { return renderers; }
    // Gathered from the renderers on the first read, so tinting one character never changes another.
    const std::vector<std::shared_ptr<engine::Material>>& Materials();

    std::vector<engine::Handle<engine::Renderer>> renderers;

    static void Reflect(engine::TypeBuilder<JointRelationships>& t);

    void OnDestroy() override;

private:
    std::vector<std::shared_ptr<engine::Material>> materials;
};
