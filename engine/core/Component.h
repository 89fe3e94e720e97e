// Base of everything attached to a scene object. The scene calls the lifecycle functions in
// this order: Awake, OnEnable, Start, then FixedUpdate / Update / LateUpdate each frame while
// enabled and active, OnDisable, OnDestroy. Overrides must be public so the scene can tell
// which per-frame calls a type uses.
#pragma once

#include "engine/core/Object.h"
#include "engine/core/RoutineScheduler.h"
#include "engine/core/Task.h"

#include <memory>
#include <string>
#include <vector>

namespace engine {

class GameObject;
class Transform;
class Collider;
class Scene;
class ObjectRemap;
struct Collision;
struct ParticleCollisionEvent;

class Component : public Object {
public:
    Component() = default;
    // A copy takes the settings only; it belongs to no object until attached.
    Component(const Component& other);
    ~Component() override;

    GameObject* gameObject() const { return gameObject_; }
    Transform* transform() const;
    const std::string& Name() const;
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool IsActiveAndEnabled() const;
    // The concrete type's registered name, or a demangled C++ name.
    virtual std::string TypeName() const;

    template <class T>
    T* GetComponent() const;
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const;
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    template <class T>
    T* GetComponentInParent(bool includeInactive = false) const;

    // Routines hosted by this component: the first step runs before StartRoutine returns; they
    // stop when the component is destroyed or its object is deactivated.
    RoutineId StartRoutine(Routine routine);
    void StopRoutine(RoutineId id);
    void StopAllRoutines();
    // Fires when this component is destroyed.
    CancellationToken DestroyCancellationToken();

    // Copies this component onto `target` for instantiation; null when the type cannot be copied.
    virtual Component* CloneInto(GameObject& target) const;
    using Cloner = Component* (*)(const Component& source, GameObject& target);
    // The copy function of concrete type T, as AddComponent<T> installs it.
    template <class T>
    static Cloner ClonerOf();
    // Points references at objects of an instantiated copy instead of the original. The default
    // runs the hook the reflection layer installs, which remaps every registered reference field.
    virtual void RemapReferences(const ObjectRemap& remap);
    using RemapHook = void (*)(Component& component, const ObjectRemap& remap);
    static void SetDefaultRemapHook(RemapHook hook);
    // Registered type name for TypeName(); the reflection layer installs it.
    using TypeNameHook = const std::string* (*)(const Component& component);
    static void SetTypeNameHook(TypeNameHook hook);

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void FixedUpdate() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}

    virtual void OnCollisionEnter(const Collision&) {}
    virtual void OnCollisionStay(const Collision&) {}
    virtual void OnCollisionExit(const Collision&) {}
    virtual void OnTriggerEnter(Collider*) {}
    virtual void OnTriggerStay(Collider*) {}
    virtual void OnTriggerExit(Collider*) {}
    virtual void OnJointBreak(float /*breakForce*/) {}
    virtual void OnParticleCollision(GameObject* /*other*/) {}
    virtual void OnApplicationFocus(bool /*focused*/) {}
    virtual void OnApplicationPause(bool /*paused*/) {}
    virtual void OnApplicationQuit() {}

    // Which per-frame calls a type overrides, worked out when the component is added.
    enum Callback : uint8_t { FIXED_UPDATE = 1, UPDATE = 2, LATE_UPDATE = 4 };
    template <class T>
    static constexpr uint8_t CallbacksOf();

private:
    friend class GameObject;
    friend class Scene;

    GameObject* gameObject_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    // OnEnable ran and OnDisable has not yet.
    bool live_ = false;
    bool destroyed_ = false;
    bool destroyPending_ = false;
    bool startPending_ = false;
    uint8_t callbacks_ = 0;
    int32_t listIndex_[3] = {-1, -1, -1};
    int32_t startIndex_ = -1;
    int routineCount_ = 0;
    std::unique_ptr<CancellationTokenSource> destroySource_;
    Cloner cloner_ = nullptr;
};

template <class T>
constexpr uint8_t Component::CallbacksOf() {
    uint8_t mask = 0;
    if constexpr (!std::is_same_v<decltype(&T::FixedUpdate), void (Component::*)()>) mask |= FIXED_UPDATE;
    if constexpr (!std::is_same_v<decltype(&T::Update), void (Component::*)()>) mask |= UPDATE;
    if constexpr (!std::is_same_v<decltype(&T::LateUpdate), void (Component::*)()>) mask |= LATE_UPDATE;
    return mask;
}

} // namespace engine
