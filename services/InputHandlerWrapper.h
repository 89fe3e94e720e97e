// The screen input the main system reads: the full-screen input handler's main pointer, and the
// pointer events the main system forwards to it.
#pragma once

#include "engine/core/Component.h"
#include "framework/PlayerInterfaces.h"

namespace engine {
template <class T>
class TypeBuilder;
}

namespace Pelkin {

class FullScreenInputHandler;

class InputHandlerWrapper : public engine::Component, public Corvane::IScreenInput {
public:
    static void Reflect(engine::TypeBuilder<InputHandlerWrapper>& t);

    bool IsPointerDown() const override;
    engine::Vector2 ScreenPosition() const override;
    engine::Vector2 NormalizedScreenPosition() const override;
    void OnPointerDown(const engine::PointerEventData& eventData) override;
    void OnPointerUp(const engine::PointerEventData& eventData) override;

    engine::Handle<FullScreenInputHandler> inputHandler;
};

} // namespace Pelkin
