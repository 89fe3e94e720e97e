/*
 * Holds an on/off value and keeps a check graphic's enabled state equal to it. Clicks and both
 * setters end in Set, which alone decides whether listeners are told.
 */
#include "engine/ui/Toggle.h"

#include "engine/core/GameObject.h"
#include "engine/data/Reflection.h"

namespace engine {

Toggle::Toggle(const Toggle& other)
    : Selectable(other), graphic(other.graphic), onValueChanged(other.onValueChanged), isOn_(other.isOn_) {}

void Toggle::SetIsOn(bool value) {
    Set(value, true);
}

void Toggle::SetIsOnWithoutNotify(bool value) {
    Set(value, false);
}

void Toggle::Set(bool value, bool notify) {
    const bool changed = value != isOn_;
    isOn_ = value;
    // The graphic is synced even when the value is unchanged. State and graphic are both updated
    // before the event, so listeners see the new value.
    if (Graphic* g = graphic.Get()) g->SetEnabled(isOn_);
    if (changed && notify) onValueChanged.Invoke(isOn_);
}

void Toggle::OnPointerClick(PointerEventData&) {
    if (!IsActiveAndEnabled() || !IsInteractable()) return;
    SetIsOn(!isOn_);
}

void Toggle::OnEnable() {
    Selectable::OnEnable();
    // isOn_ may have been filled through reflection without passing through Set, so the graphic is
    // matched to it here.
    if (Graphic* g = graphic.Get()) g->SetEnabled(isOn_);
}

void Toggle::RemapReferences(const ObjectRemap& remap) {
    Selectable::RemapReferences(remap);
    remap.Remap(graphic);
}

void Toggle::Reflect(TypeBuilder<Toggle>& t) {
    t.Base<Selectable>()
        .Field("isOn", &Toggle::isOn_)
        .Field("graphic", &Toggle::graphic)
        .Field("onValueChanged", &Toggle::onValueChanged)
        .Method("SetIsOn", &Toggle::SetIsOn)
        .Method("SetIsOnWithoutNotify", &Toggle::SetIsOnWithoutNotify);
}

} // namespace engine
