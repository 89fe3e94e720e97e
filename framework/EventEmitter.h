// The process-wide event bus keyed by payload type: look-at requests and impact sounds travel
// on it. Listeners register when they start and unregister when they are destroyed.
#pragma once

#include "framework/Action.h"

#include <memory>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace Corvane {

class EventEmitter {
public:
    static constexpr int DEFAULT_CAPACITY = 8;
    using Event = Action<const void*>;
    using ListenerId = Event::ListenerId;

    // Initial capacity of the map when the bus is first created.
    static int Capacity;

    static EventEmitter& Singleton();

    // The id is what Off<T>(id) takes to remove this listener again.
    template <class T, class F>
    ListenerId On(F listener) {
        auto& slot = events[std::type_index(typeid(T))];
        if (!slot) slot = std::make_unique<Event>();
        return slot->Add(
            [listener = std::move(listener)](const void* data) { listener(*static_cast<const T*>(data)); });
    }
    template <class T>
    void Off() {
        auto it = events.find(std::type_index(typeid(T)));
        if (it == events.end()) return;
        it->second->RemoveAll();
        Retire(std::move(it->second));
        events.erase(it);
    }
    template <class T>
    void Off(ListenerId listener) {
        auto it = events.find(std::type_index(typeid(T)));
        if (it != events.end()) it->second->Remove(listener);
    }
    template <class T>
    void Emit(const T& data) {
        auto it = events.find(std::type_index(typeid(T)));
        if (it == events.end()) return;
        Event* event = it->second.get();
        ++emitting;
        event->Invoke(&data);
        --emitting;
        if (emitting == 0) retired.clear();
    }
    void Clear();

    template <class T>
    size_t ListenerCount() const {
        auto it = events.find(std::type_index(typeid(T)));
        return it == events.end() ? 0 : it->second->Count();
    }

private:
    EventEmitter();
    // An event removed while a listener of it runs is freed once the emit is over.
    void Retire(std::unique_ptr<Event> event) {
        retired.push_back(std::move(event));
        if (emitting == 0) retired.clear();
    }

    std::unordered_map<std::type_index, std::unique_ptr<Event>> events;
    std::vector<std::unique_ptr<Event>> retired;
    int emitting = 0;
};

} // namespace Corvane
