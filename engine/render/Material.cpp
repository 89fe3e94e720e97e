/*
 * Stores property values in three arrays that run parallel to the shader's property list, so one
 * property index works in each of them. A name the shader does not declare with the requested type
 * goes to extras_ instead. Getters and setters look in the declared slot first, then in extras_; a
 * getter then falls back to a default and a setter adds an entry.
 */
#include "engine/render/Material.h"

#include "engine/core/Log.h"

namespace engine {

// shader_ is still null at this point, so SetShader finds no old values and fills in the shader's
// defaults.
Material::Material(std::shared_ptr<Shader> shader) {
    SetShader(std::move(shader));
}

// The shader and textures are shared by pointer, while the value arrays are separate, so setting a
// property on the copy leaves the source alone.
Material::Material(const Material& other)
    : Object(other), Asset(), name_(other.name_), shader_(other.shader_), floats_(other.floats_),
      colors_(other.colors_), textures_(other.textures_), extras_(other.extras_),
      renderQueue_(other.renderQueue_) {}

std::shared_ptr<Material> Material::Create(const std::string& shaderName, const std::string& name) {
    auto shader = Shader::Find(shaderName);
    if (!shader) {
        Log::Error("Material: unknown shader \"" + shaderName + "\"");
        return nullptr;
    }
    auto m = std::make_shared<Material>(std::move(shader));
    m->SetName(name.empty() ? shaderName : name);
    return m;
}

// Builds the new arrays aside, because the old ones are read by old index during the loop. A value
// carries over only if name and type both match; a float that becomes a colour starts from the
// default. Values the new shader has no slot for are dropped.
void Material::SetShader(std::shared_ptr<Shader> shader) {
    std::vector<float> floats;
    std::vector<Color> colors;
    std::vector<std::shared_ptr<Texture2D>> textures;
    if (shader) {
        const auto& props = shader->Properties();
        // Each array gets a slot for every property, whatever its type; the slots of other types
        // just go unused.
        floats.resize(props.size());
        colors.resize(props.size());
        textures.resize(props.size());
        for (size_t i = 0; i < props.size(); ++i) {
            floats[i] = props[i].defaultFloat;
            colors[i] = props[i].defaultColor;
            const int old = shader_ ? shader_->PropertyIndex(props[i].name) : -1;
            if (old >= 0 && shader_->Properties()[old].type == props[i].type) {
                floats[i] = floats_[old];
                colors[i] = colors_[old];
                textures[i] = textures_[old];
            }
        }
    }
    // Replaced only after the loop, which needs the old shader to look up old indices.
    shader_ = std::move(shader);
    floats_ = std::move(floats);
    colors_ = std::move(colors);
    textures_ = std::move(textures);
}

// Gives -1 without a shader, for an undeclared name, and for a declared name of another type.
int Material::Index(std::string_view name, ShaderPropertyType type) const {
    if (!shader_) return -1;
    const int i = shader_->PropertyIndex(name);
    return (i >= 0 && shader_->Properties()[i].type == type) ? i : -1;
}

// Type is part of the key, so a float and a colour may share a name. The pointer holds only until
// extras_ next grows.
Material::Extra* Material::FindExtra(std::string_view name, ShaderPropertyType type) {
    for (Extra& e : extras_)
        if (e.type == type && e.name == name) return &e;
    return nullptr;
}
const Material::Extra* Material::FindExtra(std::string_view name, ShaderPropertyType type) const {
    for (const Extra& e : extras_)
        if (e.type == type && e.name == name) return &e;
    return nullptr;
}

// Entries in extras_ do not count, so this can be false for a name whose getter returns a stored
// value.
bool Material::HasProperty(std::string_view name) const {
    return shader_ && shader_->PropertyIndex(name) >= 0;
}
bool Material::HasFloat(std::string_view name) const {
    return Index(name, ShaderPropertyType::Float) >= 0;
}
bool Material::HasColor(std::string_view name) const {
    return Index(name, ShaderPropertyType::Color) >= 0;
}
bool Material::HasTexture(std::string_view name) const {
    return Index(name, ShaderPropertyType::Texture) >= 0;
}

float Material::GetFloat(std::string_view name) const {
    if (int i = Index(name, ShaderPropertyType::Float); i >= 0) return floats_[i];
    const Extra* e = FindExtra(name, ShaderPropertyType::Float);
    return e ? e->f : 0.0f;
}
// Searching extras_ before appending keeps one entry per name and type. A string is built only
// when a new entry is added.
void Material::SetFloat(std::string_view name, float value) {
    if (int i = Index(name, ShaderPropertyType::Float); i >= 0) {
        floats_[i] = value;
    } else if (Extra* e = FindExtra(name, ShaderPropertyType::Float)) {
        e->f = value;
    } else {
        extras_.push_back({std::string(name), ShaderPropertyType::Float, value, {}, {}});
    }
}
// A colour found nowhere reads as white, while a missing float reads as 0.
Color Material::GetColor(std::string_view name) const {
    if (int i = Index(name, ShaderPropertyType::Color); i >= 0) return colors_[i];
    const Extra* e = FindExtra(name, ShaderPropertyType::Color);
    return e ? e->c : Color::White;
}
void Material::SetColor(std::string_view name, const Color& value) {
    if (int i = Index(name, ShaderPropertyType::Color); i >= 0) {
        colors_[i] = value;
    } else if (Extra* e = FindExtra(name, ShaderPropertyType::Color)) {
        e->c = value;
    } else {
        extras_.push_back({std::string(name), ShaderPropertyType::Color, 0.0f, value, {}});
    }
}
// Null means either an unknown name or a texture slot that was never filled.
std::shared_ptr<Texture2D> Material::GetTexture(std::string_view name) const {
    if (int i = Index(name, ShaderPropertyType::Texture); i >= 0) return textures_[i];
    const Extra* e = FindExtra(name, ShaderPropertyType::Texture);
    return e ? e->t : nullptr;
}
void Material::SetTexture(std::string_view name, std::shared_ptr<Texture2D> texture) {
    if (int i = Index(name, ShaderPropertyType::Texture); i >= 0) {
        textures_[i] = std::move(texture);
    } else if (Extra* e = FindExtra(name, ShaderPropertyType::Texture)) {
        e->t = std::move(texture);
    } else {
        extras_.push_back({std::string(name), ShaderPropertyType::Texture, 0.0f, {}, std::move(texture)});
    }
}

} // namespace engine
