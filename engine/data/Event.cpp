/*
 * Calls an event's data-bound targets in order with its arguments or a stored constant, skipping
 * bindings that do not resolve.
 */
#include "engine/data/Event.h"

#include "engine/core/Component.h"

namespace engine {

void EventBase::InvokePersistent(const void* arguments) const {
    for (size_t i = 0; i < persistent_.size(); ++i) {
        const PersistentCall& call = persistent_[i];
        Component* target = call.target.Get();
        if (!target || !call.type || !call.method) continue;
        // The method receives this converted pointer, not the Component pointer.
        void* self = call.type->fromComponent(target);
        if (!self) continue;
        if (call.dynamic)
            call.method->callDynamic(self, arguments);
        else
            call.method->callConstant(self, call.argument);
    }
}

} // namespace engine
