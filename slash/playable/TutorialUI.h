// The "drag to slash" hint over the playable: pulses until the viewer first presses the screen,
// then is gone for good. The playable level tells it about every press.
#pragma once

#include "engine/core/Component.h"

namespace engine {
class CanvasGroup;
class UIAnimation;
template <class T>
class TypeBuilder;
} // namespace engine

class TutorialUI : public engine::Component {
public:
    void HandleTouchStart();
    void Hide();
    bool IsShowing() const { return isShowing; }

    engine::Handle<engine::CanvasGroup> canvasGroup;
    // The hint's pulse.
    engine::Handle<engine::UIAnimation> animator;
    bool isShowing = true;

    static void Reflect(engine::TypeBuilder<TutorialUI>& t);
};
