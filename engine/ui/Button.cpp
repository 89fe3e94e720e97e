/*
 * Passes a pointer click on to onClick, unless the button is inactive, disabled or not
 * interactable.
 */
#include "engine/ui/Button.h"

#include "engine/data/Reflection.h"

namespace engine {

void Button::OnPointerClick(PointerEventData&) {
    if (!IsActiveAndEnabled() || !IsInteractable()) return;
    onClick.Invoke();
}

void Button::Reflect(TypeBuilder<Button>& t) {
    t.Base<Selectable>().Field("onClick", &Button::onClick);
}

} // namespace engine
