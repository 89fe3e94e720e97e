/*
 * Owns a scene's objects and systems and runs its frame. Step is the driver: a queued component
 * gets its Start from FlushStarts, joins the per-frame lists its callbacks ask for, and is then
 * called by RunList. Removal only blanks a list slot, and the gaps close after the pass, so
 * callbacks may change the lists while they run. DestroyLater queues, and FlushDestroyed frees
 * what is due once the frame has been rendered. Destruction disables a whole tree first, then
 * notifies the systems and components, then frees the objects.
 */
#include "engine/core/Scene.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Task.h"
#include "engine/core/Time.h"

#include <algorithm>

namespace engine {
namespace {

std::vector<Scene*>& LiveScenes() {
    // Never freed: scenes held by other statics may be destroyed after this one would be.
    static auto* scenes = new std::vector<Scene*>();
    return *scenes;
}
Scene* g_active = nullptr;

// `what` names the callback in the log. Catching here keeps one throwing component from cutting
// short the pass or the destruction it is part of.
template <class F>
void Guarded(Component* c, const char* what, F&& call) {
    try {
        call();
    } catch (const std::exception& e) {
        Log::Exception(std::string(what) + " of " + c->TypeName() + " on " + c->Name() + ": " + e.what());
    } catch (...) {
        Log::Exception(std::string(what) + " of " + c->TypeName() + " on " + c->Name() + ": unknown error");
    }
}

// Parents come before their descendants; DestroyNow walks the result backwards to free children
// first.
void CollectPreOrder(GameObject* object, std::vector<GameObject*>& out) {
    out.push_back(object);
    Transform* t = object->transform();
    for (size_t i = 0; i < t->ChildCount(); ++i) CollectPreOrder(t->GetChild(i)->gameObject(), out);
}

} // namespace

Scene::Scene(std::string name, bool dormant) : name_(std::move(name)), dormant_(dormant) {
    LiveScenes().push_back(this);
    if (!dormant_) g_active = this;
    destroyScratch_.reserve(64);
}

// Objects go first, while the systems still exist to hear OnComponentDestroyed.
Scene::~Scene() {
    Clear();
    routines_.Clear();
    // These two lists hold raw pointers, so they are emptied before the systems they point to are
    // freed, last added first.
    systemOrder_.clear();
    addedSystems_.clear();
    while (!systems_.empty()) systems_.pop_back();
    auto& live = LiveScenes();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    if (g_active == this) {
        g_active = nullptr;
        // The newest remaining scene that is not dormant takes over; with none left the active
        // scene stays null.
        for (auto it = live.rbegin(); it != live.rend(); ++it)
            if (!(*it)->dormant_) {
                g_active = *it;
                break;
            }
    }
    bool anyLive = std::any_of(live.begin(), live.end(), [](Scene* s) { return !s->dormant_; });
    // Waits that can never complete any more would otherwise keep their frames forever.
    if (!anyLive) Task::DestroyAllSuspended();
}

Scene* Scene::Active() {
    return g_active;
}
// Accepts a dormant scene or null. The choice holds until another non-dormant scene is constructed
// or the chosen one is destroyed.
void Scene::SetActive(Scene* scene) {
    g_active = scene;
}

// A new object starts as a root. Its active state is refreshed last, when it already has its place
// in objects_ and roots_.
GameObject* Scene::CreateObject(std::string name, bool active) {
    auto object = std::unique_ptr<GameObject>(new GameObject(this, std::move(name)));
    GameObject* raw = object.get();
    raw->sceneIndex_ = objects_.size();
    raw->activeSelf_ = active;
    objects_.push_back(std::move(object));
    roots_.push_back(raw);
    raw->RefreshActive();
    return raw;
}

void Scene::RegisterRoot(GameObject* object) {
    if (std::find(roots_.begin(), roots_.end(), object) == roots_.end()) roots_.push_back(object);
}

void Scene::UnregisterRoot(GameObject* object) {
    auto it = std::find(roots_.begin(), roots_.end(), object);
    if (it != roots_.end()) roots_.erase(it);
}

// Collects the objects before the first visit, so `visit` may create or reparent objects but must
// not free one still to come. Activity is checked just before each visit, so an object switched
// off by an earlier visit is skipped.
void Scene::ForEachObject(const std::function<void(GameObject*)>& visit, bool includeInactive) const {
    std::vector<GameObject*> all;
    for (GameObject* root : roots_) CollectPreOrder(root, all);
    for (GameObject* o : all)
        if (includeInactive || o->ActiveInHierarchy()) visit(o);
}

// Returns the first match in pre-order among active objects, or null. The walk does not stop at
// the match, hence the `!found` test.
GameObject* Scene::Find(const std::string& name) const {
    GameObject* found = nullptr;
    ForEachObject(
        [&](GameObject* o) {
            if (!found && o->Name() == name) found = o;
        },
        false);
    return found;
}

SceneSystem* Scene::AddSystem(std::unique_ptr<SceneSystem> system) {
    SceneSystem* raw = system.get();
    systems_.push_back(std::move(system));
    // Systems may be added from inside a phase; they join the order at the next phase.
    addedSystems_.push_back(raw);
    return raw;
}

void Scene::MergeAddedSystems() {
    if (addedSystems_.empty()) return;
    systemOrder_.insert(systemOrder_.end(), addedSystems_.begin(), addedSystems_.end());
    addedSystems_.clear();
    // Stability keeps systems of equal Order in the sequence they were added: with orders 0 and 10
    // present, a new 0 lands between them.
    std::stable_sort(systemOrder_.begin(), systemOrder_.end(),
                     [](const SceneSystem* a, const SceneSystem* b) { return a->Order() < b->Order(); });
}

template <class F>
void Scene::ForSystems(F&& call) {
    MergeAddedSystems();
    for (size_t i = 0; i < systemOrder_.size(); ++i) call(systemOrder_[i]);
}

void Scene::QueueStart(Component* c) {
    if (c->startPending_) return;
    c->startPending_ = true;
    // The slot is remembered so that RemoveFromLists can blank it without a search.
    c->startIndex_ = static_cast<int32_t>(pendingStart_.size());
    pendingStart_.push_back(c);
}

void Scene::FlushStarts() {
    // Starts may queue more components; they are reached in the same pass, still before their
    // first update.
    for (size_t i = 0; i < pendingStart_.size(); ++i) {
        Component* c = pendingStart_[i];
        if (!c) continue;
        // The slot and its index are released before Start runs, so a Start that disables or
        // destroys its own component finds nothing pending.
        pendingStart_[i] = nullptr;
        c->startPending_ = false;
        c->startIndex_ = -1;
        if (!c->live_ || c->destroyed_ || c->started_) continue;
        // Set before the call: a Start that throws still counts as done and is not repeated.
        c->started_ = true;
        Guarded(c, "Start", [c] { c->Start(); });
        // Start may have disabled or destroyed the component, so this is checked again before it
        // joins the lists.
        if (c->live_ && !c->destroyed_) AddToLists(c);
    }
    pendingStart_.clear();
}

void Scene::AddToLists(Component* c) {
    for (int k = 0; k < 3; ++k) {
        // Bit k of callbacks_ selects list k, so a mask of 5 joins lists 0 and 2. An index of zero
        // or more means it is already listed.
        if (!(c->callbacks_ & (1 << k)) || c->listIndex_[k] >= 0) continue;
        c->listIndex_[k] = static_cast<int32_t>(lists_[k].size());
        lists_[k].push_back(c);
    }
}

void Scene::RemoveFromLists(Component* c) {
    for (int k = 0; k < 3; ++k) {
        if (c->listIndex_[k] < 0) continue;
        // Blanked rather than erased, because erasing would shift the entries under a RunList in
        // progress.
        lists_[k][static_cast<size_t>(c->listIndex_[k])] = nullptr;
        c->listIndex_[k] = -1;
        listDirty_[k] = true;
    }
    if (c->startPending_) {
        pendingStart_[static_cast<size_t>(c->startIndex_)] = nullptr;
        c->startIndex_ = -1;
        c->startPending_ = false;
    }
}

// Closes the gaps in order and rewrites the stored indices: [A, null, C] becomes [A, C], and the
// index of C goes from 2 to 1.
void Scene::CompactList(ListKind kind) {
    if (!listDirty_[kind]) return;
    listDirty_[kind] = false;
    auto& list = lists_[kind];
    size_t out = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        Component* c = list[i];
        if (!c) continue;
        c->listIndex_[kind] = static_cast<int32_t>(out);
        list[out++] = c;
    }
    list.resize(out);
}

void Scene::RunList(ListKind kind) {
    auto& list = lists_[kind];
    // Components added during the pass wait for the next frame.
    const size_t count = list.size();
    // Walks by index because a callback may append to the list and move its storage.
    for (size_t i = 0; i < count; ++i) {
        Component* c = list[i];
        if (!c) continue;
        try {
            switch (kind) {
            case FIXED:
                c->FixedUpdate();
                break;
            case UPDATE:
                c->Update();
                break;
            case LATE:
                c->LateUpdate();
                break;
            }
        } catch (const std::exception& e) {
            Log::Exception(c->TypeName() + " on " + c->Name() + ": " + e.what());
        } catch (...) {
            Log::Exception(c->TypeName() + " on " + c->Name() + ": unknown error");
        }
    }
    CompactList(kind);
}

void Scene::Step(float unscaledDelta) {
    Time::BeginFrame(unscaledDelta);
    ForSystems([&](SceneSystem* s) { s->OnFrameStart(); });
    FlushStarts();
    // Runs as often as fixed steps are due, possibly not at all. Starts are flushed in each round,
    // so a component made in one step is started before its FixedUpdate in the next.
    while (Time::FixedStepDue()) {
        Time::BeginFixedStep();
        FlushStarts();
        RunList(FIXED);
        ForSystems([&](SceneSystem* s) { s->OnFixedStep(Time::fixedDeltaTime()); });
        Time::EndFixedStep();
    }
    ForSystems([&](SceneSystem* s) { s->OnBeforeUpdate(); });
    // Catches components queued by the fixed steps or OnBeforeUpdate, so that Start still precedes
    // their first Update.
    FlushStarts();
    RunList(UPDATE);
    ForSystems([&](SceneSystem* s) { s->OnUpdate(); });
    // Routines resume between Update and LateUpdate, so LateUpdate sees what they changed.
    routines_.ResumePass();
    RunList(LATE);
    ForSystems([&](SceneSystem* s) { s->OnLateUpdate(); });
    ForSystems([&](SceneSystem* s) { s->OnRender(); });
    FlushDestroyed();
    ForSystems([&](SceneSystem* s) { s->OnEndOfFrame(); });
    Time::EndFrame();
}

void Scene::DestroyLater(GameObject* object, float delay) {
    if (!object || object->destroyPending_) return;
    // Only an immediate request marks the object, so a delayed one does not block an earlier
    // destruction asked for later. At time 10 a delay of 2 gives 12, and the first flush at or
    // after 12 destroys it.
    if (delay <= 0) object->destroyPending_ = true;
    doomed_.push_back({Handle<GameObject>(object), {}, Time::time() + std::max(0.0f, delay)});
}

void Scene::DestroyLater(Component* component, float delay) {
    if (!component || component->destroyPending_) return;
    if (delay <= 0) component->destroyPending_ = true;
    doomed_.push_back({{}, Handle<Component>(component), Time::time() + std::max(0.0f, delay)});
}

void Scene::FlushDestroyed() {
    if (doomed_.empty()) return;
    const float now = Time::time();
    // Destroying can queue more; those due now go in the same flush.
    for (size_t i = 0; i < doomed_.size(); ++i) {
        if (doomed_[i].when > now) continue;
        // Copied and blanked before destroying, since callbacks may append to doomed_ and move its
        // storage. The -1 marks the entry as handled for the erase below; entries not yet due
        // stay.
        Doomed d = doomed_[i];
        doomed_[i].object.Reset();
        doomed_[i].component.Reset();
        doomed_[i].when = -1;
        if (GameObject* o = d.object.Get())
            DestroyNow(o);
        else if (Component* c = d.component.Get())
            DestroyComponentNow(c);
    }
    std::erase_if(doomed_, [](const Doomed& d) { return d.when < 0; });
}

// The first half of destroying a component: it leaves the frame lists and hears OnDisable.
void Scene::DisableForDestroy(Component* c) {
    if (!c->live_) return;
    // Cleared before the callback, so a nested destroy from OnDisable does not send OnDisable
    // again.
    c->live_ = false;
    RemoveFromLists(c);
    Guarded(c, "OnDisable", [c] { c->OnDisable(); });
}

// The second half: systems forget it, its routines stop and it hears OnDestroy. The owner still
// holds it, so OnDestroy of its neighbours can reach it.
void Scene::ReleaseForDestroy(Component* c) {
    if (c->destroyed_) return;
    c->destroyed_ = true;
    // Needed again because DisableForDestroy returns early for a component that is not live, which
    // may still be waiting for its Start.
    RemoveFromLists(c);
    ForSystems([&](SceneSystem* s) { s->OnComponentDestroyed(c); });
    c->StopAllRoutines();
    if (c->destroySource_) c->destroySource_->Cancel();
    // A component that never awoke gets no OnDestroy.
    if (c->awoken_) Guarded(c, "OnDestroy", [c] { c->OnDestroy(); });
}

void Scene::DestroyComponentNow(Component* c) {
    GameObject* owner = c->gameObject();
    // Its destruction is already under way, for instance when OnDestroy destroys its own
    // component; the outer call finishes it.
    if (c->destroyed_) return;
    DisableForDestroy(c);
    ReleaseForDestroy(c);
    auto& list = owner->components_;
    auto it = std::find_if(list.begin(), list.end(), [c](const auto& p) { return p.get() == c; });
    // Frees the component, so `c` must not be used after this.
    if (it != list.end()) list.erase(it);
}

void Scene::DestroyNow(GameObject* object) {
    if (!object || object->GetScene() != this) return;
    // This tree is the tail of a kept list from `first` on, so a destroy allocates no list; an
    // OnDestroy that destroys another tree at once puts it after this one and takes it off again.
    std::vector<GameObject*>& tree = destroyScratch_;
    const size_t first = tree.size();
    CollectPreOrder(object, tree);
    // Fixed before the callbacks run, because a nested destroy grows and shrinks the same vector
    // beyond this point. Its storage may move too, so the tree is reached by index.
    const size_t last = tree.size();
    for (size_t k = first; k < last; ++k) tree[k]->destroyPending_ = true;
    // Every component of the tree is disabled before any of them is destroyed.
    for (size_t k = first; k < last; ++k) {
        GameObject* o = tree[k];
        for (size_t i = 0; i < o->components_.size(); ++i) DisableForDestroy(o->components_[i].get());
        o->activeInHierarchy_ = false;
    }
    for (size_t k = first; k < last; ++k) {
        GameObject* o = tree[k];
        for (size_t i = 0; i < o->components_.size(); ++i) ReleaseForDestroy(o->components_[i].get());
    }
    // Unhook the tree, then free it deepest first.
    Transform* t = object->transform();
    if (t->Parent()) {
        auto& siblings = t->Parent()->children_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), t), siblings.end());
        t->parent_ = nullptr;
    } else {
        UnregisterRoot(object);
    }
    for (size_t k = last; k-- > first;) {
        GameObject* o = tree[k];
        // Read at this point, not earlier, because freeing another object may have moved this one
        // to a new slot.
        size_t index = o->sceneIndex_;
        std::unique_ptr<GameObject> owned = std::move(objects_[index]);
        // The last object fills the hole: removing index 1 of 5 moves the object at 4 to 1. When
        // the removed object is itself last, its slot is already empty and is just popped.
        if (index + 1 != objects_.size()) {
            objects_[index] = std::move(objects_.back());
            objects_[index]->sceneIndex_ = index;
        }
        objects_.pop_back();
        // The children were freed in earlier rounds, so these pointers are dropped before the
        // parent is destroyed.
        o->transform_->children_.clear();
        owned.reset();
    }
    // Takes off only this tree, leaving the entries of an outer DestroyNow in place.
    tree.resize(first);
}

void Scene::Reset() {
    // A copy, because DestroyNow removes each root from roots_. Persistence is checked on roots
    // alone, so a persistent child goes with its parent.
    std::vector<GameObject*> roots = roots_;
    for (GameObject* root : roots)
        if (!root->persistent_) DestroyNow(root);
    doomed_.clear();
}

// Each loop looks at the list afresh, so objects created by an OnDestroy along the way are
// destroyed too, persistent ones included.
void Scene::Clear() {
    clearing_ = true;
    while (!roots_.empty()) DestroyNow(roots_.back());
    // Objects that lost their place in the hierarchy would still be owned here.
    while (!objects_.empty()) DestroyNow(objects_.back().get());
    doomed_.clear();
    pendingStart_.clear();
    for (auto& l : lists_) l.clear();
    clearing_ = false;
}

void Scene::SendApplicationFocus(bool focused) {
    ForEachObject([&](GameObject* o) {
        // The count is read again each round, which keeps the index in range when a handler adds
        // or removes components.
        for (size_t i = 0; i < o->ComponentCount(); ++i) o->GetComponentAt(i)->OnApplicationFocus(focused);
    });
}

void Scene::SendApplicationPause(bool paused) {
    ForEachObject([&](GameObject* o) {
        for (size_t i = 0; i < o->ComponentCount(); ++i) o->GetComponentAt(i)->OnApplicationPause(paused);
    });
}

// Only notifies the components; nothing is destroyed here.
void Scene::SendApplicationQuit() {
    ForEachObject([&](GameObject* o) {
        for (size_t i = 0; i < o->ComponentCount(); ++i) o->GetComponentAt(i)->OnApplicationQuit();
    });
}

} // namespace engine
