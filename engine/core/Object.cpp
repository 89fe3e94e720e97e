#include "engine/core/Object.h"

#include <vector>

namespace engine {
namespace {

struct Slot {
    Object* object = nullptr;
    uint32_t generation = 0;
};

// Slot 0 is never used, so a zero handle is always empty.
struct Registry {
    std::vector<Slot> slots{Slot{}};
    std::vector<uint32_t> freeSlots;
};

Registry& Reg() {
    static Registry registry;
    return registry;
}

} // namespace

Object::Object() {
    Registry& r = Reg();
    if (!r.freeSlots.empty()) {
        slot_ = r.freeSlots.back();
        r.freeSlots.pop_back();
    } else {
        slot_ = static_cast<uint32_t>(r.slots.size());
        r.slots.push_back({});
        // Room for every slot to come free, so that destroying allocates nothing.
        if (r.freeSlots.capacity() < r.slots.capacity()) r.freeSlots.reserve(r.slots.capacity());
    }
    Slot& s = r.slots[slot_];
    s.object = this;
    generation_ = ++s.generation;
}

Object::Object(const Object&) : Object() {}

Object::~Object() {
    Registry& r = Reg();
    Slot& s = r.slots[slot_];
    s.object = nullptr;
    ++s.generation;
    r.freeSlots.push_back(slot_);
}

Object* Object::Resolve(uint32_t slot, uint32_t generation) {
    Registry& r = Reg();
    if (slot == 0 || slot >= r.slots.size()) return nullptr;
    const Slot& s = r.slots[slot];
    return s.generation == generation ? s.object : nullptr;
}

} // namespace engine
