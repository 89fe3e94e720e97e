// Re-publishes its body's collision begin and end notifications as events carrying the collision
// record, so level objects can react to contacts without code of their own.
#pragma once

#include "engine/core/Component.h"
#include "engine/data/Event.h"
#include "engine/physics/PhysicsTypes.h"

namespace engine {
template <class T>
class TypeBuilder;
}

class CollisionEvent : public engine::Component {
public:
    static void Reflect(engine::TypeBuilder<CollisionEvent>& t);

    engine::Event<const engine::Collision&>& EnterEvent() { return enterEvent; }
    engine::Event<const engine::Collision&>& ExitEvent() { return exitEvent; }

    void OnCollisionEnter(const engine::Collision& collision) override { enterEvent.Invoke(collision); }
    void OnCollisionExit(const engine::Collision& collision) override { exitEvent.Invoke(collision); }

    engine::Event<const engine::Collision&> enterEvent;
    engine::Event<const engine::Collision&> exitEvent;
};
