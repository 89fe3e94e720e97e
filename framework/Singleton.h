// The class-wide single instance of a framework component, kept as a weak handle so that a
// destroyed instance reads as none instead of dangling.
#pragma once

#include "engine/core/Object.h"

namespace Corvane {

template <class T>
class Singleton {
public:
    static T* Get() { return Slot().Get(); }
    static void Set(T* instance) { Slot().Reset(instance); }
    // Forgets the instance only when it is still the registered one.
    static void Clear(const T* instance) {
        if (Slot().Get() == instance) Slot().Reset();
    }

private:
    static engine::Handle<T>& Slot() {
        static engine::Handle<T> instance;
        return instance;
    }
};

} // namespace Corvane
