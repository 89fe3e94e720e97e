// A UI button: tints its graphic while pressed and fires onClick when a press is released over
// it. Level data binds onClick to handlers (the vibration switch, debug buttons).
#pragma once

#include "engine/data/Event.h"
#include "engine/ui/Selectable.h"

namespace engine {

class Button final : public Selectable, public IPointerClickHandler {
public:
    Event<> onClick;
    static void Reflect(TypeBuilder<Button>& t);

    void OnPointerClick(PointerEventData& eventData) override;
};

} // namespace engine
