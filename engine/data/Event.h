// An event a component exposes as a field: level data binds persistent targets to it (an object
// path, a component type, a method, an optional constant argument) and code adds runtime listeners.
// Invoke calls the persistent targets first, then the listeners, each in the order they were added.
#pragma once

#include "engine/core/Object.h"
#include "engine/data/TypeInfo.h"

#include <deque>
#include <functional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

namespace engine {

struct PersistentCall {
    Handle<Component> target;
    const TypeInfo* type = nullptr;
    const MethodInfo* method = nullptr;
    ConstantArgument argument;
    // Passes the event's own arguments instead of a constant one.
    bool dynamic = false;
};

class EventBase {
public:
    const std::vector<PersistentCall>& PersistentCalls() const { return persistent_; }
    std::vector<PersistentCall>& MutablePersistentCalls() { return persistent_; }
    size_t PersistentCount() const { return persistent_.size(); }

protected:
    // `arguments` is a `const std::tuple<const A&...>*` of the event's argument types.
    void InvokePersistent(const void* arguments) const;

    std::vector<PersistentCall> persistent_;
};

template <class... Args>
class Event : public EventBase {
public:
    using Listener = std::function<void(Args...)>;
    using ListenerId = uint32_t;

    static std::type_index Signature() { return typeid(std::tuple<std::decay_t<Args>...>); }

    Event() = default;
    // A copy (Instantiate) takes the persistent targets only: runtime listeners are subscriptions
    // made to the original.
    Event(const Event& other) : EventBase(other) {}
    Event& operator=(const Event& other) {
        persistent_ = other.persistent_;
        return *this;
    }

    ListenerId AddListener(Listener listener) {
        ListenerId id = ++lastId_;
        listeners_.push_back({id, std::move(listener)});
        return id;
    }
    // False when no listener has this id. Safe while the event is being invoked.
    bool RemoveListener(ListenerId id) {
        for (auto& l : listeners_)
            if (l.id == id) {
                l.id = 0;
                if (invoking_ == 0)
                    Compact();
                else
                    dirty_ = true;
                return true;
            }
        return false;
    }
    void RemoveAllListeners() {
        for (auto& l : listeners_) l.id = 0;
        if (invoking_ == 0)
            Compact();
        else
            dirty_ = true;
    }
    size_t ListenerCount() const {
        size_t n = 0;
        for (const auto& l : listeners_) n += l.id != 0;
        return n;
    }

    // Listeners added while invoking are first called by the next Invoke.
    void Invoke(Args... args) {
        std::tuple<const std::decay_t<Args>&...> refs(args...);
        if (!persistent_.empty()) InvokePersistent(&refs);
        if (listeners_.empty()) return;
        InvokeGuard guard(*this);
        const size_t count = listeners_.size();
        for (size_t i = 0; i < count; ++i)
            if (listeners_[i].id != 0) listeners_[i].call(args...);
    }

private:
    struct Entry {
        // 0 once removed; entries are dropped when no Invoke is running.
        ListenerId id;
        Listener call;
    };
    struct InvokeGuard {
        explicit InvokeGuard(Event& e) : event(e) { ++event.invoking_; }
        ~InvokeGuard() {
            if (--event.invoking_ == 0 && event.dirty_) event.Compact();
        }
        Event& event;
    };
    void Compact() {
        std::erase_if(listeners_, [](const Entry& e) { return e.id == 0; });
        dirty_ = false;
    }

    // A deque keeps a running listener in place while another is added.
    std::deque<Entry> listeners_;
    ListenerId lastId_ = 0;
    int invoking_ = 0;
    bool dirty_ = false;
};

} // namespace engine
