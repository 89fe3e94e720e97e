// A scene owns its objects and runs the frame: fixed steps, updates, routines, late updates and
// deferred destruction, with engine systems (physics, rendering, audio) hooked in between.
#pragma once

#include "engine/core/Object.h"
#include "engine/core/RoutineScheduler.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class Component;
class GameObject;

// An engine service stepped by the scene at fixed points of the frame.
class SceneSystem {
public:
    virtual ~SceneSystem() = default;
    // Lower runs first within each phase.
    virtual int Order() const { return 0; }
    virtual void OnFrameStart() {}
    // After the fixed updates of one fixed step, with the step's length.
    virtual void OnFixedStep(float /*dt*/) {}
    // After the fixed steps of the frame and before the updates (physics interpolation).
    virtual void OnBeforeUpdate() {}
    // After the components' updates, before routines resume.
    virtual void OnUpdate() {}
    virtual void OnLateUpdate() {}
    virtual void OnRender() {}
    virtual void OnEndOfFrame() {}
    // Called before a component's OnDestroy when it is being destroyed.
    virtual void OnComponentDestroyed(Component* /*component*/) {}
};

class Scene {
public:
    // A dormant scene holds templates: its objects never become active or run.
    explicit Scene(std::string name = "Scene", bool dormant = false);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // The scene new objects go to; the most recently created live non-dormant scene by default.
    static Scene* Active();
    static void SetActive(Scene* scene);

    const std::string& Name() const { return name_; }
    bool Dormant() const { return dormant_; }

    GameObject* CreateObject(std::string name = "GameObject", bool active = true);
    const std::vector<GameObject*>& RootObjects() const { return roots_; }
    size_t ObjectCount() const { return objects_.size(); }
    // Every live object of the scene, in creation order of the roots and hierarchy order below.
    void ForEachObject(const std::function<void(GameObject*)>& visit, bool includeInactive = true) const;
    template <class T>
    std::vector<T*> FindObjectsOfType(bool includeInactive = false) const;
    template <class T>
    T* FindObjectOfType(bool includeInactive = false) const;
    GameObject* Find(const std::string& name) const;

    // Runs one frame of `unscaledDelta` real seconds.
    void Step(float unscaledDelta);
    // Destroys every object not kept with DontDestroyOnLoad (what loading a new scene does).
    void Reset();
    // Destroys everything now.
    void Clear();

    RoutineScheduler& Routines() { return routines_; }
    // Seeds for what draws its own random numbers without a seed given (1, 2, ...), counted per
    // scene so that a scene plays the same whatever other scenes ran in the process before it.
    uint32_t NextAutoSeed() { return nextAutoSeed_++; }

    // Systems are owned by the scene and destroyed after its objects.
    SceneSystem* AddSystem(std::unique_ptr<SceneSystem> system);
    template <class T>
    T* GetSystem() const {
        for (const auto& s : systems_)
            if (T* t = dynamic_cast<T*>(s.get())) return t;
        return nullptr;
    }

    // Lifecycle plumbing used by GameObject and Component.
    void QueueStart(Component* c);
    void AddToLists(Component* c);
    void RemoveFromLists(Component* c);
    void DestroyLater(GameObject* object, float delay);
    void DestroyLater(Component* component, float delay);
    // Runs pending Starts and destructions now; the frame does this itself.
    void FlushStarts();
    void FlushDestroyed();
    void RegisterRoot(GameObject* object);
    void UnregisterRoot(GameObject* object);
    void DestroyNow(GameObject* object);

    // Broadcasts to every component of the scene (focus and pause changes, quitting).
    void SendApplicationFocus(bool focused);
    void SendApplicationPause(bool paused);
    void SendApplicationQuit();

private:
    friend class GameObject;
    enum ListKind { FIXED = 0, UPDATE = 1, LATE = 2 };
    void RunList(ListKind kind);
    void CompactList(ListKind kind);
    void DestroyComponentNow(Component* c);
    void DisableForDestroy(Component* c);
    void ReleaseForDestroy(Component* c);
    void MergeAddedSystems();
    template <class F>
    void ForSystems(F&& call);
    void DestroyTree(GameObject* object);
    template <class T>
    static void CollectTree(GameObject* object, std::vector<T*>& out, bool includeInactive);

    std::string name_;
    bool dormant_ = false;
    std::vector<std::unique_ptr<GameObject>> objects_;
    std::vector<GameObject*> roots_;
    std::vector<Component*> lists_[3];
    bool listDirty_[3] = {false, false, false};
    std::vector<Component*> pendingStart_;
    struct Doomed {
        Handle<GameObject> object;
        Handle<Component> component;
        float when;
    };
    std::vector<Doomed> doomed_;
    // The trees being destroyed now, pre-order, kept so that a destroy allocates no list.
    std::vector<GameObject*> destroyScratch_;
    RoutineScheduler routines_;
    std::vector<std::unique_ptr<SceneSystem>> systems_;
    // Call order of the systems; additions wait in addedSystems_ until the next phase.
    std::vector<SceneSystem*> systemOrder_;
    std::vector<SceneSystem*> addedSystems_;
    bool clearing_ = false;
    uint32_t nextAutoSeed_ = 1;
};

} // namespace engine

#include "engine/core/GameObject.h"

namespace engine {

template <class T>
void Scene::CollectTree(GameObject* object, std::vector<T*>& out, bool includeInactive) {
    std::vector<T*> part = object->GetComponentsInChildren<T>(includeInactive);
    out.insert(out.end(), part.begin(), part.end());
}

template <class T>
std::vector<T*> Scene::FindObjectsOfType(bool includeInactive) const {
    std::vector<T*> out;
    for (GameObject* root : roots_) CollectTree(root, out, includeInactive);
    return out;
}

template <class T>
T* Scene::FindObjectOfType(bool includeInactive) const {
    for (GameObject* root : roots_)
        if (T* t = root->GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
}

} // namespace engine
