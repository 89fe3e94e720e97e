/*
 * Holds the fixed table of built-in shaders and answers lookups by name. Library() builds the
 * table on the first Find() and keeps it for the rest of the run, so callers asking for the same
 * name share one Shader object. F, C and T build the property entries, and the order they are
 * listed in is the order PropertyIndex() counts.
 */
#include "engine/render/Shader.h"

#include <unordered_map>

namespace engine {

Shader::Shader(std::string name, ShaderKind kind, std::vector<ShaderProperty> properties)
    : name_(std::move(name)), kind_(kind), properties_(std::move(properties)) {}

// Linear search. The index belongs to this shader alone: "_Emission" is 2 in Lit but 1 in
// VertexLit, so it must be looked up again when the shader changes.
int Shader::PropertyIndex(std::string_view name) const {
    for (size_t i = 0; i < properties_.size(); ++i)
        if (properties_[i].name == name) return static_cast<int>(i);
    return -1;
}

BlendMode Shader::Blend() const {
    if (kind_ == ShaderKind::Transparent) return BlendMode::Alpha;
    if (kind_ == ShaderKind::Additive) return BlendMode::Additive;
    // Lit, VertexLit, Unlit and Sky end here, which gives them render queue 2000 by way of
    // Transparent().
    return BlendMode::Opaque;
}

namespace {
ShaderProperty F(const char* name, float value) {
    return {name, ShaderPropertyType::Float, value, Color::White};
}
ShaderProperty C(const char* name, const Color& value) {
    return {name, ShaderPropertyType::Color, 0.0f, value};
}
ShaderProperty T(const char* name) {
    return {name, ShaderPropertyType::Texture, 0.0f, Color::White};
}

const std::unordered_map<std::string, std::shared_ptr<Shader>>& Library() {
    static const std::unordered_map<std::string, std::shared_ptr<Shader>> library = [] {
        std::unordered_map<std::string, std::shared_ptr<Shader>> m;
        auto add = [&](const char* name, ShaderKind kind, std::vector<ShaderProperty> props) {
            // One name serves as map key and as the shader's Name(), so the two agree.
            m[name] = std::make_shared<Shader>(name, kind, std::move(props));
        };
        add("Lit", ShaderKind::Lit,
            {C("_BaseColor", Color::White), T("_BaseMap"), C("_Emission", Color::Black),
             F("_BurnProgress", 0.0f), F("_FresnelAlpha", 0.0f), F("_ThresholdProgress", 0.0f),
             F("_TearyProgress", 0.0f), F("_Smoothness", 0.3f), F("_Metallic", 0.0f),
             F("_NearFadeStart", 0.0f), F("_NearFadeEnd", 0.0f), F("_TwoSided", 0.0f)});
        add("VertexLit", ShaderKind::VertexLit,
            {C("_BaseColor", Color::White), C("_Emission", Color::Black), F("_BurnProgress", 0.0f),
             F("_Smoothness", 0.1f), F("_TwoSided", 0.0f)});
        add("Unlit", ShaderKind::Unlit, {C("_BaseColor", Color::White), T("_BaseMap")});
        add("Transparent", ShaderKind::Transparent, {C("_BaseColor", Color::White), T("_BaseMap")});
        add("Additive", ShaderKind::Additive, {C("_BaseColor", Color::White), T("_BaseMap")});
        add("Sky", ShaderKind::Sky,
            {C("_TopColor", Color(0.37f, 0.78f, 1.0f)), C("_HorizonColor", Color(0.81f, 0.95f, 1.0f)),
             C("_GroundColor", Color(0.96f, 0.91f, 0.78f)), F("_SunSize", 0.04f), F("_Exposure", 1.0f)});
        return m;
    }();
    return library;
}
} // namespace

// Names match exactly, case included: "lit" gives null.
std::shared_ptr<Shader> Shader::Find(const std::string& name) {
    const auto& lib = Library();
    auto it = lib.find(name);
    return it == lib.end() ? nullptr : it->second;
}

} // namespace engine
