// Base of every scene object and component: an instance id and the weak handles that read
// empty once the object is destroyed, so code kept across frames never holds a dangling pointer.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

namespace engine {

class Object {
public:
    Object();
    Object(const Object& other);
    Object& operator=(const Object&) { return *this; }
    virtual ~Object();

    // Unique while the object lives; slots are reused with a new generation afterwards.
    uint32_t InstanceId() const { return slot_; }
    uint32_t Generation() const { return generation_; }

    // Looks up a live object by slot and generation; null when it has been destroyed.
    static Object* Resolve(uint32_t slot, uint32_t generation);

private:
    uint32_t slot_ = 0;
    uint32_t generation_ = 0;
};

// Weak reference to an Object (or anything derived from it). Reads as null once the target
// has been destroyed. Copyable, trivially cheap, never owning.
template <class T>
class Handle {
public:
    Handle() = default;
    Handle(std::nullptr_t) {}
    Handle(T* object) { Reset(object); }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Handle(const Handle<U>& other) : slot_(other.Slot()), generation_(other.GenerationId()) {
        if (U* p = other.Get()) ptr_ = static_cast<T*>(p);
    }

    void Reset(T* object = nullptr) {
        ptr_ = object;
        if (object) {
            const Object* base = object;
            slot_ = base->InstanceId();
            generation_ = base->Generation();
        } else {
            slot_ = 0;
            generation_ = 0;
        }
    }

    T* Get() const {
        if (!ptr_) return nullptr;
        return Object::Resolve(slot_, generation_) ? ptr_ : nullptr;
    }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    bool operator==(const Handle& other) const { return Get() == other.Get(); }
    bool operator==(const T* other) const { return Get() == other; }
    // True if this handle was ever set, even if the target is gone now.
    bool WasSet() const { return ptr_ != nullptr; }

    uint32_t Slot() const { return slot_; }
    uint32_t GenerationId() const { return generation_; }

private:
    T* ptr_ = nullptr;
    uint32_t slot_ = 0;
    uint32_t generation_ = 0;
};

} // namespace engine
