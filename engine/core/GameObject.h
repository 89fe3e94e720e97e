// A scene object: name, active flag, layer, one Transform and a list of components. Created
// into a scene, which owns it; destroyed at the end of the frame by Destroy.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Transform.h"

#include <memory>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <vector>

namespace engine {

class Scene;

// Maps originals to their copies while instantiating; references to anything outside the copied
// tree are left as they are.
class ObjectRemap {
public:
    void Add(const Object* original, Object* copy) { map_[original] = copy; }
    Object* Find(const Object* original) const {
        auto it = map_.find(original);
        return it == map_.end() ? nullptr : it->second;
    }
    template <class T>
    void Remap(Handle<T>& handle) const {
        if (T* target = handle.Get())
            if (Object* copy = Find(target)) handle.Reset(static_cast<T*>(copy));
    }
    template <class T>
    void Remap(T*& pointer) const {
        if (pointer)
            if (Object* copy = Find(pointer)) pointer = static_cast<T*>(copy);
    }
    template <class T>
    void Remap(std::vector<Handle<T>>& handles) const {
        for (auto& h : handles) Remap(h);
    }

private:
    std::unordered_map<const Object*, Object*> map_;
};

class GameObject final : public Object {
public:
    // Creates an object in the active scene, at the root or under `parent`.
    static GameObject* Create(std::string name = "GameObject", Transform* parent = nullptr);
    ~GameObject() override;
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    const std::string& Tag() const { return tag_; }
    void SetTag(std::string tag) { tag_ = std::move(tag); }
    bool ActiveSelf() const { return activeSelf_; }
    bool ActiveInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool active);
    int Layer() const { return layer_; }
    void SetLayer(int layer) { layer_ = layer; }
    Transform* transform() const { return transform_; }
    Scene* GetScene() const { return scene_; }
    // Set by Destroy; the object lives until the end of the frame.
    bool IsDestroyPending() const { return destroyPending_; }

    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        auto component = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = component.get();
        Attach(std::move(component), Component::CallbacksOf<T>(), Component::ClonerOf<T>());
        return raw;
    }
    // Attaches a component made elsewhere (the data layer's factories) and runs its lifecycle.
    // Without a cloner the component keeps the one it has (a copy carries its original's).
    Component* Attach(std::unique_ptr<Component> component, uint8_t callbacks,
                      Component::Cloner cloner = nullptr);

    template <class T>
    T* GetComponent() const {
        for (const auto& c : components_)
            if (T* t = dynamic_cast<T*>(c.get()); t && !c->destroyed_) return t;
        return nullptr;
    }
    template <class T>
    bool TryGetComponent(T*& out) const {
        out = GetComponent<T>();
        return out != nullptr;
    }
    template <class T>
    void GetComponents(std::vector<T*>& out) const {
        out.clear();
        AppendComponents(out);
    }
    // Hierarchy order: this object first, then its children depth first.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
        out.clear();
        CollectInChildren(out, includeInactive);
    }
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        CollectInChildren(out, includeInactive);
        return out;
    }
    // This object first, then its parents up to the root.
    template <class T>
    T* GetComponentInParent(bool includeInactive = false) const;

    size_t ComponentCount() const { return components_.size(); }
    Component* GetComponentAt(size_t i) const { return components_[i].get(); }

private:
    friend class Scene;
    friend class Transform;
    friend class Component;
    friend void DontDestroyOnLoad(GameObject* object);

    GameObject(Scene* scene, std::string name);

    template <class T>
    void AppendComponents(std::vector<T*>& out) const {
        for (const auto& c : components_)
            if (T* t = dynamic_cast<T*>(c.get()); t && !c->destroyed_) out.push_back(t);
    }
    template <class T>
    void CollectInChildren(std::vector<T*>& out, bool includeInactive) const;

    // Runs Awake / OnEnable for the subtree that just became active, in hierarchy order.
    void ActivateTree();
    void DeactivateTree();
    void EnableComponent(Component* c);
    void DisableComponent(Component* c);
    // Recomputes activeInHierarchy after SetActive or a parent change, running the lifecycle.
    void RefreshActive();
    bool ParentActive() const;

    std::string name_;
    std::string tag_ = "Untagged";
    Scene* scene_ = nullptr;
    Transform* transform_ = nullptr;
    std::vector<std::unique_ptr<Component>> components_;
    int layer_ = 0;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;
    bool destroyPending_ = false;
    // Survives scene reloads (only meaningful on root objects).
    bool persistent_ = false;
    size_t sceneIndex_ = 0;
};

// Deferred destruction: the object (with its children) or component is removed at the end of
// the frame, or after `delay` seconds of game time.
void Destroy(GameObject* object, float delay = 0);
void Destroy(Component* component, float delay = 0);
// Removes at once; for tools and tests outside the frame loop.
void DestroyImmediate(GameObject* object);

// Copies an object tree with its components into the active scene. References between objects
// and components inside the tree point at the copies. With a parent, the copy keeps its local
// placement unless `worldPositionStays`.
GameObject* Instantiate(const GameObject* original, Transform* parent = nullptr,
                        bool worldPositionStays = false);
GameObject* Instantiate(const GameObject* original, const Vector3& position, const Quaternion& rotation,
                        Transform* parent = nullptr);
// A copy under `parent` that stays inactive, so nothing of it wakes (no Awake, no physics) until it
// is switched on: a pool fills itself as its level loads and each item starts on its first use.
GameObject* InstantiateInactive(const GameObject* original, Transform* parent);
template <class T>
T* Instantiate(const T* original, Transform* parent = nullptr, bool worldPositionStays = false) {
    const Component* c = original;
    GameObject* copy = Instantiate(c->gameObject(), parent, worldPositionStays);
    if (!copy) return nullptr;
    // The copy of the same component sits at the same index.
    const GameObject* source = c->gameObject();
    for (size_t i = 0; i < source->ComponentCount(); ++i)
        if (source->GetComponentAt(i) == c && i < copy->ComponentCount())
            return static_cast<T*>(copy->GetComponentAt(i));
    return nullptr;
}

// Copies an object tree into `scene` (a dormant template scene too) under `parent`, keeping local
// placement, names and active flags, with references inside the tree pointing at the copies.
GameObject* CopyTree(const GameObject* original, Scene& scene, Transform* parent = nullptr);

// Keeps a root object through scene reloads.
void DontDestroyOnLoad(GameObject* object);

template <class T>
Component::Cloner Component::ClonerOf() {
    return [](const Component& source, GameObject& target) -> Component* {
        if constexpr (std::is_copy_constructible_v<T>) {
            auto copy = std::make_unique<T>(static_cast<const T&>(source));
            return target.Attach(std::move(copy), Component::CallbacksOf<T>(), Component::ClonerOf<T>());
        } else {
            (void)source;
            (void)target;
            return nullptr;
        }
    };
}

template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy_) return nullptr;
    if (T* t = GetComponent<T>()) return t;
    for (size_t i = 0; i < transform_->ChildCount(); ++i)
        if (T* t = transform_->GetChild(i)->gameObject()->GetComponentInChildren<T>(includeInactive))
            return t;
    return nullptr;
}

template <class T>
void GameObject::CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy_) return;
    AppendComponents(out);
    for (size_t i = 0; i < transform_->ChildCount(); ++i)
        transform_->GetChild(i)->gameObject()->CollectInChildren(out, includeInactive);
}

template <class T>
T* GameObject::GetComponentInParent(bool includeInactive) const {
    for (const Transform* t = transform_; t; t = t->Parent()) {
        const GameObject* go = t->gameObject();
        if (!includeInactive && !go->activeInHierarchy_) continue;
        if (T* c = go->GetComponent<T>()) return c;
    }
    return nullptr;
}

template <class T>
T* Component::GetComponent() const {
    return gameObject_->GetComponent<T>();
}
template <class T>
T* Component::GetComponentInChildren(bool includeInactive) const {
    return gameObject_->GetComponentInChildren<T>(includeInactive);
}
template <class T>
void Component::GetComponentsInChildren(std::vector<T*>& out, bool includeInactive) const {
    gameObject_->GetComponentsInChildren(out, includeInactive);
}
template <class T>
std::vector<T*> Component::GetComponentsInChildren(bool includeInactive) const {
    return gameObject_->GetComponentsInChildren<T>(includeInactive);
}
template <class T>
T* Component::GetComponentInParent(bool includeInactive) const {
    return gameObject_->GetComponentInParent<T>(includeInactive);
}

} // namespace engine
