// An on/off UI switch: a click flips it and fires onValueChanged; code can set it without the
// notification (menus showing a stored setting). Its check graphic shows while it is on.
#pragma once

#include "engine/data/Event.h"
#include "engine/ui/Selectable.h"

namespace engine {

class Toggle final : public Selectable, public IPointerClickHandler {
public:
    Toggle() = default;
    Toggle(const Toggle& other);

    // Shown while on.
    Handle<Graphic> graphic;
    Event<bool> onValueChanged;
    static void Reflect(TypeBuilder<Toggle>& t);

    bool IsOn() const { return isOn_; }
    // Fires onValueChanged when the value changes.
    void SetIsOn(bool value);
    void SetIsOnWithoutNotify(bool value);

    void OnPointerClick(PointerEventData& eventData) override;
    void OnEnable() override;
    void RemapReferences(const ObjectRemap& remap) override;

private:
    void Set(bool value, bool notify);

    bool isOn_ = true;
};

} // namespace engine
