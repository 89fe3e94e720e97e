/*
 * Passes reads to the handler's main pointer and events to the handler, looking the handle up on
 * each call. Without a handler, reads answer "not down" and the zero position, and events are
 * dropped.
 */
#include "services/InputHandlerWrapper.h"

#include "engine/data/Reflection.h"
#include "services/FullScreenInputHandler.h"

namespace Pelkin {

bool InputHandlerWrapper::IsPointerDown() const {
    FullScreenInputHandler* handler = inputHandler.Get();
    return handler && handler->MainPointer().Down();
}

engine::Vector2 InputHandlerWrapper::ScreenPosition() const {
    FullScreenInputHandler* handler = inputHandler.Get();
    // A caller cannot tell this fallback from a real pointer at the origin.
    return handler ? handler->MainPointer().ScreenPosition() : engine::Vector2(0.0f);
}

engine::Vector2 InputHandlerWrapper::NormalizedScreenPosition() const {
    FullScreenInputHandler* handler = inputHandler.Get();
    return handler ? handler->MainPointer().NormalizedScreenPosition() : engine::Vector2(0.0f);
}

void InputHandlerWrapper::OnPointerDown(const engine::PointerEventData& eventData) {
    // The const event selects the handler's overload for const events, not the one that overrides
    // the event system's interface.
    if (FullScreenInputHandler* handler = inputHandler.Get()) handler->OnPointerDown(eventData);
}

void InputHandlerWrapper::OnPointerUp(const engine::PointerEventData& eventData) {
    if (FullScreenInputHandler* handler = inputHandler.Get()) handler->OnPointerUp(eventData);
}

void InputHandlerWrapper::Reflect(engine::TypeBuilder<InputHandlerWrapper>& t) {
    t.Field("inputHandler", &InputHandlerWrapper::inputHandler);
}

} // namespace Pelkin
