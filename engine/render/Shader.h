// A built-in shader: its GLSL program (compiled by the renderer when first drawn), the named
// properties a material using it offers, and how it blends. Found by name.
#pragma once

#include "engine/core/Color.h"
#include "engine/render/DynamicDraw.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class ShaderPropertyType : uint8_t { Float, Color, Texture };

struct ShaderProperty {
    std::string name;
    ShaderPropertyType type = ShaderPropertyType::Float;
    float defaultFloat = 0.0f;
    Color defaultColor = Color::White;
};

enum class ShaderKind : uint8_t {
    // Lit by the light and shadows; honours _BaseColor, _BaseMap, _Emission, _BurnProgress,
    // _FresnelAlpha, _ThresholdProgress and _TearyProgress.
    Lit,
    // Lit, colour per vertex (voxel chunks), tinted by _BaseColor.
    VertexLit,
    Unlit,
    // Unlit, alpha or additive blended effects.
    Transparent,
    Additive,
    Sky,
};

class Shader {
public:
    Shader(std::string name, ShaderKind kind, std::vector<ShaderProperty> properties);

    // "Lit", "VertexLit", "Unlit", "Transparent", "Additive" or "Sky"; null for other names.
    static std::shared_ptr<Shader> Find(const std::string& name);

    const std::string& Name() const { return name_; }
    ShaderKind Kind() const { return kind_; }
    const std::vector<ShaderProperty>& Properties() const { return properties_; }
    // Index into Properties(), -1 when the shader has no such property.
    int PropertyIndex(std::string_view name) const;
    BlendMode Blend() const;
    bool Transparent() const { return Blend() != BlendMode::Opaque; }
    bool CastsShadows() const { return kind_ == ShaderKind::Lit || kind_ == ShaderKind::VertexLit; }
    // Opaque geometry 2000, transparent 3000; the sky draws itself.
    int RenderQueue() const { return Transparent() ? 3000 : 2000; }

private:
    std::string name_;
    ShaderKind kind_;
    std::vector<ShaderProperty> properties_;
};

} // namespace engine
