// A character's face: eyelid opening, eyeball direction, pupil and tear parameters on the eyeball
// materials, and a stretch layer. The head writes the values; the clips may drive the opening
// ("openProgress", for blinks).
#pragma once

#include "engine/anim/AnimatedFloatProperty.h"
#include "engine/core/Component.h"
#include "engine/core/Math.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {
class GameObject;
class Material;
template <class T>
class TypeBuilder;
} // namespace engine

class Eyes : public engine::Component, public engine::IAnimatedFloatProperty {
public:
    static constexpr const char* THRESHOLD_PROGRESS_NAME = "_ThresholdProgress";
    static constexpr const char* TEARY_PROGRESS_NAME = "_TearyProgress";

    void SetupEyeballMaterials();
    void UpdateMaterialParameters(uint64_t id);
    // The eyeball's own material instance, or null.
    engine::Material* EyeballMaterial(const engine::GameObject* eyeball) const;

    bool HasAnimatedFloat(std::string_view property) const override { return property == "openProgress"; }
    void SetAnimatedFloat(std::string_view, float value) override { openProgress = value; }

    std::vector<engine::Handle<engine::GameObject>> topEyelids;
    std::vector<engine::Handle<engine::GameObject>> bottomEyelids;
    std::vector<engine::Handle<engine::GameObject>> eyeballs;
    // Scaled along its depth axis.
    engine::Handle<engine::GameObject> jumpingLayer;
    engine::Vector3 topEyelidsOpenRotation{0.0f};
    engine::Vector3 topEyelidsCloseRotation{0.0f};
    engine::Vector3 bottomEyelidsOpenRotation{0.0f};
    engine::Vector3 bottomEyelidsCloseRotation{0.0f};
    // x: sideways turn range, y: up-down turn range, degrees.
    engine::Vector2 eyeballsMinRotation{0.0f};
    engine::Vector2 eyeballsMaxRotation{0.0f};
    float jumpingMinScale = 1;
    float jumpingMaxScale = 2;
    // Eyelid opening given by the character's animation.
    float openProgress = 0;
    float eyeballsXProgress = 0;
    float eyeballsYProgress = 0;
    float pupilsProgress = 1;
    float tearyProgress = 1;
    float jumpingProgress = 0;
    bool IsNeedsOverrideOpenProgress = false;
    float OpenOverridenProgress = 1;

    static void Reflect(engine::TypeBuilder<Eyes>& t);

    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    static uint64_t Id(const engine::GameObject* object);

    std::unordered_map<uint64_t, std::shared_ptr<engine::Material>> eyeballMaterials;
};
