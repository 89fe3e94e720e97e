/*
 * Creates the shared bus on first use and empties it, retiring each event instead of freeing it so
 * a running emit can finish.
 */
#include "framework/EventEmitter.h"

namespace Corvane {

int EventEmitter::Capacity = EventEmitter::DEFAULT_CAPACITY;

EventEmitter::EventEmitter() {
    events.reserve(static_cast<size_t>(Capacity));
}

EventEmitter& EventEmitter::Singleton() {
    static EventEmitter instance;
    return instance;
}

void EventEmitter::Clear() {
    for (auto& [type, event] : events) {
        event->RemoveAll();
        Retire(std::move(event));
    }
    events.clear();
}

} // namespace Corvane
