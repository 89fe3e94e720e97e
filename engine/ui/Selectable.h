// Base of the UI controls a pointer presses (buttons, toggles): whether it can be used, and the
// colour it lays over its target graphic for its state.
#pragma once

#include "engine/core/Color.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/PointerEventData.h"

namespace engine {

template <class T>
class TypeBuilder;

struct ColorBlock {
    Color normalColor = Color::White;
    Color pressedColor{0.784f, 0.784f, 0.784f, 1.0f};
    Color disabledColor{0.784f, 0.784f, 0.784f, 0.502f};
    float colorMultiplier = 1.0f;
    static void Reflect(TypeBuilder<ColorBlock>& t);
};

class Selectable : public Component, public IPointerDownHandler, public IPointerUpHandler {
public:
    Selectable() = default;
    Selectable(const Selectable& other);

    // The graphic tinted for the state; the Graphic on the same object when left empty.
    Handle<Graphic> targetGraphic;
    ColorBlock colors;
    static void Reflect(TypeBuilder<Selectable>& t);

    bool interactable() const { return interactable_; }
    void SetInteractable(bool value);
    // Interactable itself and not locked by a canvas group above.
    bool IsInteractable() const;
    bool IsPressed() const { return pressed_; }

    void OnPointerDown(PointerEventData& eventData) override;
    void OnPointerUp(PointerEventData& eventData) override;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void RemapReferences(const ObjectRemap& remap) override;

protected:
    // Lays the state's colour over the target graphic.
    void ApplyTint();

private:
    bool interactable_ = true;
    bool pressed_ = false;
};

} // namespace engine
