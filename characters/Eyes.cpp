/*
 * Turns the face's progress values into rotations, a scale and material floats on every update.
 * Start gathers the eyeball materials into a map keyed by object identity, and Update looks them
 * up there after posing the lids and turning the eyeballs. If the eyeballs list changes later,
 * SetupEyeballMaterials must run again, or new eyeballs will turn without receiving pupil and tear
 * values.
 */
#include "characters/Eyes.h"

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/data/Reflection.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "framework/Utils.h"

#include <algorithm>

namespace {
float Clamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}

// Blends angles per axis and does not clamp t; the caller does. Closed at 40 and open at -20, t =
// 0.25 gives 40 + (-60) * 0.25 = 25.
engine::Vector3 Mix(const engine::Vector3& close, const engine::Vector3& open, float t) {
    return close + (open - close) * t;
}
} // namespace

// Generation fills the high 32 bits and the instance id the low ones: generation 2 with id 5 gives
// 0x200000005. Objects that share an id but differ in generation therefore get separate entries.
uint64_t Eyes::Id(const engine::GameObject* object) {
    return (static_cast<uint64_t>(object->Generation()) << 32) | object->InstanceId();
}

void Eyes::Start() {
    SetupEyeballMaterials();
}

void Eyes::SetupEyeballMaterials() {
    // Starting empty makes a repeated call drop eyeballs that have left the list.
    eyeballMaterials.clear();
    for (const auto& handle : eyeballs) {
        engine::GameObject* eyeball = handle.Get();
        if (!eyeball) continue;
        engine::Renderer* renderer = eyeball->GetComponentInChildren<engine::Renderer>();
        std::shared_ptr<engine::Material> material = renderer ? renderer->material() : nullptr;
        // Eyeballs without a renderer or material get no entry, and UpdateMaterialParameters skips
        // them.
        if (material) eyeballMaterials[Id(eyeball)] = std::move(material);
    }
}

// While the override flag is set, OpenOverridenProgress replaces the animated opening outright;
// the two are not blended.
void Eyes::Update() {
    // 1-2.
    const float t = Clamp01(IsNeedsOverrideOpenProgress ? OpenOverridenProgress : openProgress);
    const engine::Quaternion top =
        engine::Quat::Euler(Mix(topEyelidsCloseRotation, topEyelidsOpenRotation, t));
    const engine::Quaternion bottom =
        engine::Quat::Euler(Mix(bottomEyelidsCloseRotation, bottomEyelidsOpenRotation, t));
    for (const auto& lid : topEyelids)
        if (engine::GameObject* go = lid.Get()) go->transform()->SetLocalRotation(top);
    for (const auto& lid : bottomEyelids)
        if (engine::GameObject* go = lid.Get()) go->transform()->SetLocalRotation(bottom);
    // 3.
    const float sx = Clamp01(Corvane::Utils::Remap(eyeballsXProgress, -1.0f, 1.0f, 0.0f, 1.0f));
    const float sy = Clamp01(Corvane::Utils::Remap(eyeballsYProgress, -1.0f, 1.0f, 0.0f, 1.0f));
    // The axes cross over: the y range feeds the first Euler angle and the x range the second. A
    // progress of 0 lands midway between min and max. With a y range of -20 to 20, a progress of
    // 0.5 remaps to 0.75 and gives -20 + 0.75 * 40 = 10 degrees.
    const engine::Quaternion turn =
        engine::Quat::Euler(eyeballsMinRotation.y + sy * (eyeballsMaxRotation.y - eyeballsMinRotation.y),
                            eyeballsMinRotation.x + sx * (eyeballsMaxRotation.x - eyeballsMinRotation.x), 0);
    for (const auto& handle : eyeballs)
        if (engine::GameObject* eyeball = handle.Get()) {
            eyeball->transform()->SetLocalRotation(turn);
            UpdateMaterialParameters(Id(eyeball));
        }
    // 4.
    if (engine::GameObject* layer = jumpingLayer.Get())
        layer->transform()->SetLocalScale(engine::Vector3(
            1, 1, jumpingMinScale + (jumpingMaxScale - jumpingMinScale) * Clamp01(jumpingProgress)));
}

// Unlike the other progress values, these two reach the material unclamped.
void Eyes::UpdateMaterialParameters(uint64_t id) {
    auto it = eyeballMaterials.find(id);
    if (it == eyeballMaterials.end()) return;
    it->second->SetFloat(THRESHOLD_PROGRESS_NAME, pupilsProgress);
    it->second->SetFloat(TEARY_PROGRESS_NAME, tearyProgress);
}

// The pointer is borrowed from the map, so fetch it again after a new setup instead of keeping it.
engine::Material* Eyes::EyeballMaterial(const engine::GameObject* eyeball) const {
    if (!eyeball) return nullptr;
    auto it = eyeballMaterials.find(Id(eyeball));
    return it == eyeballMaterials.end() ? nullptr : it->second.get();
}

void Eyes::OnDestroy() {
    eyeballMaterials.clear();
}

// The eyeball direction, jumping progress and override pair are not listed, so they start at their
// defaults and are set from code.
void Eyes::Reflect(engine::TypeBuilder<Eyes>& t) {
    t.Field("topEyelids", &Eyes::topEyelids)
        .Field("bottomEyelids", &Eyes::bottomEyelids)
        .Field("eyeballs", &Eyes::eyeballs)
        .Field("jumpingLayer", &Eyes::jumpingLayer)
        .Field("topEyelidsOpenRotation", &Eyes::topEyelidsOpenRotation)
        .Field("topEyelidsCloseRotation", &Eyes::topEyelidsCloseRotation)
        .Field("bottomEyelidsOpenRotation", &Eyes::bottomEyelidsOpenRotation)
        .Field("bottomEyelidsCloseRotation", &Eyes::bottomEyelidsCloseRotation)
        .Field("eyeballsMinRotation", &Eyes::eyeballsMinRotation)
        .Field("eyeballsMaxRotation", &Eyes::eyeballsMaxRotation)
        .Field("jumpingMinScale", &Eyes::jumpingMinScale)
        .Field("jumpingMaxScale", &Eyes::jumpingMaxScale)
        .Field("openProgress", &Eyes::openProgress)
        .Field("pupilsProgress", &Eyes::pupilsProgress)
        .Field("tearyProgress", &Eyes::tearyProgress);
}
