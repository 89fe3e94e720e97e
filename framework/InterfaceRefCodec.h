// Lets level and scene data set an InterfaceRef field: the reference names an object (and
// optionally a component type) like a component reference, and the loader refuses a component that
// does not implement the interface, so a wrong wiring fails at load instead of at first use.
#pragma once

#include "engine/core/GameObject.h"
#include "engine/data/Reflection.h"
#include "framework/InterfaceRef.h"

namespace engine {

template <class I>
struct Codec<Corvane::InterfaceRef<I>> {
    static constexpr bool HAS_REFS = true;
    static void Prepare() {}
    static std::string Kind() {
        return "reference to a component implementing " + TypeDisplayName(typeid(I));
    }
    static void Read(const Json& j, Corvane::InterfaceRef<I>& v, ReadContext& c) {
        if (j.is_null()) return v.Reset();
        std::string componentType;
        GameObject* object = detail::ResolveObjectPath(j, componentType, c);
        if (!object) return;
        I* found = nullptr;
        if (!componentType.empty()) {
            Component* named = detail::FindComponentOfType(*object, componentType, c);
            if (!named) return;
            found = dynamic_cast<I*>(named);
            if (!found)
                return c.Error("component " + componentType + " does not implement " +
                               TypeDisplayName(typeid(I)));
        } else {
            for (size_t i = 0; i < object->ComponentCount() && !found; ++i)
                found = dynamic_cast<I*>(object->GetComponentAt(i));
            if (!found)
                return c.Error("object '" + detail::PathFromRoot(c.root, object) +
                               "' has no component implementing " + TypeDisplayName(typeid(I)));
        }
        v.Reset(found);
    }
    static Json Write(const Corvane::InterfaceRef<I>& v, const WriteContext& c) {
        return detail::WriteObjectReference(v.AsComponent(), c);
    }
    static void Remap(Corvane::InterfaceRef<I>& v, const ObjectRemap& r) {
        if (Component* target = v.AsComponent())
            if (Object* copy = r.Find(target)) v.Reset(dynamic_cast<I*>(copy));
    }
};

} // namespace engine
