// A multicast callback list for the framework's observer events (tween steps, pool hooks). Safe to
// add or remove listeners while it is being invoked: the invocation sees the listeners it started with.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <utility>

namespace Corvane {

template <class... Args>
class Action {
public:
    using Listener = std::function<void(Args...)>;
    using ListenerId = uint32_t;

    ListenerId Add(Listener listener) {
        ListenerId id = ++lastId;
        listeners.push_back({id, std::move(listener)});
        return id;
    }
    void Remove(ListenerId id) {
        for (auto& l : listeners)
            if (l.id == id) l.id = 0;
        Compact();
    }
    void RemoveAll() {
        for (auto& l : listeners) l.id = 0;
        Compact();
    }
    size_t Count() const {
        size_t n = 0;
        for (const auto& l : listeners) n += l.id != 0;
        return n;
    }
    void Invoke(Args... args) {
        ++invoking;
        const size_t count = listeners.size();
        for (size_t i = 0; i < count; ++i)
            if (listeners[i].id != 0) listeners[i].call(args...);
        --invoking;
        Compact();
    }

private:
    struct Entry {
        ListenerId id;
        Listener call;
    };
    void Compact() {
        if (invoking > 0) return;
        std::erase_if(listeners, [](const Entry& e) { return e.id == 0; });
    }

    // A deque: listeners added while one runs must not move the running one.
    std::deque<Entry> listeners;
    ListenerId lastId = 0;
    int invoking = 0;
};

} // namespace Corvane
