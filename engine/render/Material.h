// A shader plus values for its named float, colour and texture properties. Renderers share
// materials, or hand out their own instances (copies) that go away with the renderer. Material
// files under assets/ load as assets (RenderTypes.h).
#pragma once

#include "engine/core/Color.h"
#include "engine/core/Object.h"
#include "engine/data/Asset.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture2D.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Material : public Object, public Asset {
public:
    explicit Material(std::shared_ptr<Shader> shader);
    // A copy with the same shader and property values; a new object with its own id and no resource path.
    Material(const Material& other);
    Material& operator=(const Material&) = delete;

    // Null when the shader name is unknown.
    static std::shared_ptr<Material> Create(const std::string& shaderName, const std::string& name = {});

    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    const std::shared_ptr<Shader>& shader() const { return shader_; }
    // Keeps the values of properties both shaders have.
    void SetShader(std::shared_ptr<Shader> shader);

    // True when the shader declares the property.
    bool HasProperty(std::string_view name) const;
    bool HasFloat(std::string_view name) const;
    bool HasColor(std::string_view name) const;
    bool HasTexture(std::string_view name) const;

    // Names are views, so a per-frame set with a literal name builds no string.
    // Values of properties the shader lacks are kept too (as the game expects from a material),
    // they just do not affect drawing.
    float GetFloat(std::string_view name) const;
    void SetFloat(std::string_view name, float value);
    Color GetColor(std::string_view name) const;
    void SetColor(std::string_view name, const Color& value);
    std::shared_ptr<Texture2D> GetTexture(std::string_view name) const;
    void SetTexture(std::string_view name, std::shared_ptr<Texture2D> texture);

    // Shorthand for "_BaseColor".
    Color color() const { return GetColor("_BaseColor"); }
    void SetColor(const Color& value) { SetColor("_BaseColor", value); }

    int renderQueue() const {
        return renderQueue_ >= 0 ? renderQueue_ : (shader_ ? shader_->RenderQueue() : 2000);
    }
    void SetRenderQueue(int queue) { renderQueue_ = queue; }

    // Renderer side: values by shader property index.
    const std::vector<float>& FloatValues() const { return floats_; }
    const std::vector<Color>& ColorValues() const { return colors_; }
    const std::vector<std::shared_ptr<Texture2D>>& TextureValues() const { return textures_; }

private:
    struct Extra {
        std::string name;
        ShaderPropertyType type;
        float f = 0;
        Color c;
        std::shared_ptr<Texture2D> t;
    };
    Extra* FindExtra(std::string_view name, ShaderPropertyType type);
    const Extra* FindExtra(std::string_view name, ShaderPropertyType type) const;
    int Index(std::string_view name, ShaderPropertyType type) const;

    std::string name_;
    std::shared_ptr<Shader> shader_;
    std::vector<float> floats_;
    std::vector<Color> colors_;
    std::vector<std::shared_ptr<Texture2D>> textures_;
    std::vector<Extra> extras_;
    int renderQueue_ = -1;
};

} // namespace engine
