// Fades, locks or lets clicks through a whole branch of the UI at once: the alpha multiplies
// every graphic below, and a group that is not interactable turns its buttons and toggles off.
#pragma once

#include "engine/anim/AnimatedFloatProperty.h"
#include "engine/anim/TimelineTargets.h"
#include "engine/core/Component.h"

namespace engine {

class GameObject;
template <class T>
class TypeBuilder;

class CanvasGroup final : public Component, public IAnimatedFloatProperty, public ITimelineAlphaTarget {
public:
    // A timeline's alpha track fades the group.
    void SetTimelineAlpha(float value) override { alpha = value; }
    float alpha = 1.0f;
    bool interactable = true;
    bool blocksRaycasts = true;
    // Groups above this one are not applied.
    bool ignoreParentGroups = false;
    static void Reflect(TypeBuilder<CanvasGroup>& t);

    // What the enabled groups on the object and its parents make of it.
    struct Effect {
        float alpha = 1.0f;
        bool interactable = true;
        bool blocksRaycasts = true;
    };
    static Effect Resolve(const GameObject* object);

    // Animated as "alpha".
    bool HasAnimatedFloat(std::string_view property) const override { return property == "alpha"; }
    void SetAnimatedFloat(std::string_view property, float value) override {
        if (property == "alpha") alpha = value;
    }
};

} // namespace engine
