// Small helpers shared by the framework and the game, among them LogText, the format of every
// framework error message.
#pragma once

#include "engine/core/GameObject.h"

#include <string>
#include <string_view>

namespace Corvane {

class Utils {
public:
    static std::string LogText(std::string_view tag, std::string_view message);
    static std::string LogText(const engine::GameObject* object, std::string_view message);

    static bool InRange(float value, float min, float max) { return min <= value && value <= max; }
    // Unclamped linear remap from [from1, to1] onto [from2, to2].
    static float Remap(float value, float from1, float to1, float from2, float to2) {
        return (value - from1) * (to2 - from2) / (to1 - from1) + from2;
    }
    // Integer form; an empty source range maps everything to from2.
    static int Remap(int value, int from1, int to1, int from2, int to2) {
        if (from1 == to1) return from2;
        return (value - from1) * (to2 - from2) / (to1 - from1) + from2;
    }

    template <class Map, class K, class V>
    static void SetOrAdd(Map& map, const K& key, V&& value) {
        map.insert_or_assign(key, std::forward<V>(value));
    }

    // The object's T, added when it has none.
    template <class T>
    static T* GetThoroughlyComponent(engine::GameObject* object) {
        if (T* found = object->GetComponent<T>()) return found;
        return object->AddComponent<T>();
    }

    // The cached sibling when set, otherwise looked up on the component's object and cached.
    template <class T>
    static T* ReturnOrGet(const engine::Component* component, engine::Handle<T>& cached) {
        if (T* hit = cached.Get()) return hit;
        cached.Reset(component->GetComponent<T>());
        return cached.Get();
    }
};

} // namespace Corvane
