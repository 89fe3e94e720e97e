// Re-publishes its trigger's enter and exit notifications as events, so level objects can react to
// a trigger without code of their own.
#pragma once

#include "engine/core/Component.h"
#include "engine/data/Event.h"

namespace engine {
template <class T>
class TypeBuilder;
class Collider;
} // namespace engine

class TriggerEvent : public engine::Component {
public:
    static void Reflect(engine::TypeBuilder<TriggerEvent>& t);

    engine::Event<engine::Collider*>& EnterEvent() { return enterEvent; }
    engine::Event<engine::Collider*>& ExitEvent() { return exitEvent; }

    void OnTriggerEnter(engine::Collider* other) override { enterEvent.Invoke(other); }
    void OnTriggerExit(engine::Collider* other) override { exitEvent.Invoke(other); }

    engine::Event<engine::Collider*> enterEvent;
    engine::Event<engine::Collider*> exitEvent;
};
