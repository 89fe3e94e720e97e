/*
 * Tracks whether a control is pressed and usable, and turns that into a tint on its target
 * graphic. The pointer, enable and setter methods update the flags first and then call ApplyTint,
 * which works out the colour from the current state and overwrites the graphic's tintColor.
 */
#include "engine/ui/Selectable.h"

#include "engine/core/GameObject.h"
#include "engine/data/Reflection.h"
#include "engine/ui/CanvasGroup.h"

namespace engine {

// pressed_ is left out, so a copy made during a press starts released.
Selectable::Selectable(const Selectable& other)
    : Component(other), targetGraphic(other.targetGraphic), colors(other.colors),
      interactable_(other.interactable_) {}

void Selectable::SetInteractable(bool value) {
    interactable_ = value;
    // Locking the control ends a press in progress, so unlocking it later doesn't bring back the
    // pressed colour.
    if (!value) pressed_ = false;
    ApplyTint();
}

bool Selectable::IsInteractable() const {
    return interactable_ && CanvasGroup::Resolve(gameObject()).interactable;
}

void Selectable::Awake() {
    // A target that is already set wins; the lookup only fills an empty one.
    if (!targetGraphic) targetGraphic = GetComponent<Graphic>();
}

void Selectable::OnEnable() {
    ApplyTint();
}

void Selectable::OnDisable() {
    pressed_ = false;
    ApplyTint();
}

void Selectable::RemapReferences(const ObjectRemap& remap) {
    Component::RemapReferences(remap);
    remap.Remap(targetGraphic);
}

void Selectable::OnPointerDown(PointerEventData&) {
    if (!IsInteractable()) return;
    pressed_ = true;
    ApplyTint();
}

void Selectable::OnPointerUp(PointerEventData&) {
    // There is no interactable check here, unlike in OnPointerDown: a control locked while held
    // must still drop its press.
    pressed_ = false;
    ApplyTint();
}

void Selectable::ApplyTint() {
    Graphic* g = targetGraphic.Get();
    if (!g) return;
    // Disabled is tested first, so it takes precedence over pressed.
    const Color state = !IsInteractable() ? colors.disabledColor
                        : pressed_        ? colors.pressedColor
                                          : colors.normalColor;
    g->tintColor = state * colors.colorMultiplier;
}

void ColorBlock::Reflect(TypeBuilder<ColorBlock>& t) {
    t.Field("normalColor", &ColorBlock::normalColor)
        .Field("pressedColor", &ColorBlock::pressedColor)
        .Field("disabledColor", &ColorBlock::disabledColor)
        .Field("colorMultiplier", &ColorBlock::colorMultiplier);
}

void Selectable::Reflect(TypeBuilder<Selectable>& t) {
    t.Field("interactable", &Selectable::interactable_)
        .Field("targetGraphic", &Selectable::targetGraphic)
        .Field("colors", &Selectable::colors)
        .Method("SetInteractable", &Selectable::SetInteractable);
}

} // namespace engine
