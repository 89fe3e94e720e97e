// A weak reference to a component through one of its interfaces: reads as null once the
// component is destroyed, so interface pointers are never kept raw across frames.
#pragma once

#include "engine/core/Component.h"

namespace Corvane {

template <class I>
class InterfaceRef {
public:
    InterfaceRef() = default;
    explicit InterfaceRef(I* target) { Reset(target); }
    InterfaceRef& operator=(I* target) {
        Reset(target);
        return *this;
    }

    void Reset(I* target = nullptr) {
        face = target;
        component.Reset(dynamic_cast<engine::Component*>(target));
    }
    I* Get() const { return component.Get() ? face : nullptr; }
    I* operator->() const { return Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    engine::Component* AsComponent() const { return component.Get(); }

private:
    I* face = nullptr;
    engine::Handle<engine::Component> component;
};

} // namespace Corvane
