/*
 * Runs the activation lifecycle of scene objects and copies object trees. SetActive ends in
 * RefreshActive, which compares the wanted state with the current one and walks the subtree
 * through ActivateTree or DeactivateTree; these call EnableComponent and DisableComponent, which
 * keep the scene's start queue and per-frame lists in step. Copying builds an inactive tree,
 * remaps its references, places it and only then switches it on, so no Awake sees a half-wired
 * copy. Destruction requests are passed on to the scene.
 */
#include "engine/core/GameObject.h"

#include "engine/core/Log.h"
#include "engine/core/Scene.h"

#include <deque>

namespace engine {

GameObject::GameObject(Scene* scene, std::string name) : name_(std::move(name)), scene_(scene) {
    auto transform = std::make_unique<Transform>();
    transform_ = transform.get();
    transform_->gameObject_ = this;
    // Marked as awoken so that ActivateTree does not call Awake on the Transform. It is the first
    // component, and CloneTree relies on it sitting at index 0.
    transform_->awoken_ = true;
    components_.push_back(std::move(transform));
}

GameObject::~GameObject() = default;

GameObject* GameObject::Create(std::string name, Transform* parent) {
    Scene* scene = parent ? parent->gameObject()->GetScene() : Scene::Active();
    if (!scene) {
        Log::Error("GameObject::Create(" + name + "): there is no active scene");
        return nullptr;
    }
    GameObject* object = scene->CreateObject(std::move(name));
    if (parent) object->transform()->SetParent(parent, false);
    return object;
}

// A root object counts as having an active parent, but nothing is active without a scene or in a
// dormant one.
bool GameObject::ParentActive() const {
    if (!scene_ || scene_->Dormant()) return false;
    Transform* parent = transform_->Parent();
    return parent ? parent->gameObject()->activeInHierarchy_ : true;
}

void GameObject::SetActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    RefreshActive();
}

void GameObject::RefreshActive() {
    // A pending destroy forces the object inactive whatever its own flag says.
    bool should = activeSelf_ && ParentActive() && !destroyPending_;
    if (should == activeInHierarchy_) return;
    if (should)
        ActivateTree();
    else
        DeactivateTree();
}

namespace {
// The objects that become active with `object`: it, then its active children depth first.
void CollectActivating(GameObject* object, std::vector<GameObject*>& out) {
    out.push_back(object);
    Transform* t = object->transform();
    for (size_t i = 0; i < t->ChildCount(); ++i) {
        GameObject* child = t->GetChild(i)->gameObject();
        // A child switched off by its own flag cuts off its whole subtree, and one that is already
        // active is not collected again.
        if (child->ActiveSelf() && !child->ActiveInHierarchy() && !child->IsDestroyPending())
            CollectActivating(child, out);
    }
}

// The lists ActivateTree collects into, one per nesting level (an Awake may activate another
// tree), kept for their capacity: a pooled object switched on allocates nothing.
struct ActivationLists {
    // A deque, because ActivateTree holds a reference to its level while a nested call may append
    // another; growing a vector could move the levels and leave that reference dangling.
    std::deque<std::vector<GameObject*>> levels;
    size_t depth = 0;
};
thread_local ActivationLists activationLists;
} // namespace

void GameObject::ActivateTree() {
    // The whole subtree counts as active before any Awake runs, so a parent's Awake finds its
    // active descendants.
    ActivationLists& lists = activationLists;
    // The outermost call uses level 0 and raises depth to 1, so an activation started from one of
    // its Awake calls uses level 1 and leaves the outer list intact.
    if (lists.depth == lists.levels.size()) lists.levels.emplace_back();
    std::vector<GameObject*>& tree = lists.levels[lists.depth];
    tree.clear();
    struct Nesting {
        size_t& depth;
        // Gives the level back on every way out, including an exception thrown by a callback.
        ~Nesting() { --depth; }
    } nesting{++lists.depth};
    CollectActivating(this, tree);
    for (GameObject* o : tree) o->activeInHierarchy_ = true;
    for (GameObject* o : tree) {
        // Index loops: Awake and OnEnable may add components or children.
        for (size_t i = 0; i < o->components_.size() && o->activeInHierarchy_; ++i) {
            Component* c = o->components_[i].get();
            if (c->destroyed_) continue;
            if (!c->awoken_) {
                // Set before the call so that an activation triggered from inside Awake does not
                // run it a second time.
                c->awoken_ = true;
                c->Awake();
            }
            // Everything is tested again because Awake may have disabled, enabled, deactivated or
            // destroyed this component.
            if (c->enabled_ && !c->live_ && o->activeInHierarchy_ && !c->destroyed_) o->EnableComponent(c);
        }
    }
}

void GameObject::DeactivateTree() {
    // Cleared before any OnDisable runs, so those callbacks already see the object as inactive and
    // StartRoutine refuses new routines. Components of this object go first, then its active
    // children.
    activeInHierarchy_ = false;
    for (size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i].get();
        if (c->live_) DisableComponent(c);
        // Routines stop with their object, as they do when it is destroyed.
        if (c->routineCount_ > 0) c->StopAllRoutines();
    }
    for (size_t i = 0; i < transform_->ChildCount(); ++i) {
        GameObject* child = transform_->GetChild(i)->gameObject();
        if (child->activeInHierarchy_) child->DeactivateTree();
    }
}

void GameObject::EnableComponent(Component* c) {
    // Set before OnEnable so that a SetEnabled(false) inside it reaches DisableComponent; the test
    // after the call then keeps the component out of the queue and lists.
    c->live_ = true;
    c->OnEnable();
    if (!c->live_ || c->destroyed_) return;
    // A component that has not started goes to the start queue; one that has started returns
    // straight to the per-frame lists, so Start is not repeated.
    if (!c->started_)
        scene_->QueueStart(c);
    else
        scene_->AddToLists(c);
}

void GameObject::DisableComponent(Component* c) {
    c->live_ = false;
    scene_->RemoveFromLists(c);
    c->OnDisable();
}

// On an active object, Awake and OnEnable run before this returns. On an inactive one they wait
// for ActivateTree, which is what lets CloneTree attach copies silently.
Component* GameObject::Attach(std::unique_ptr<Component> component, uint8_t callbacks,
                              Component::Cloner cloner) {
    Component* c = component.get();
    c->gameObject_ = this;
    c->callbacks_ = callbacks;
    if (cloner) c->cloner_ = cloner;
    components_.push_back(std::move(component));
    if (activeInHierarchy_) {
        c->awoken_ = true;
        c->Awake();
        if (c->enabled_ && activeInHierarchy_ && !c->destroyed_ && !c->live_) EnableComponent(c);
    }
    return c;
}

void Destroy(GameObject* object, float delay) {
    if (!object || !object->GetScene()) return;
    object->GetScene()->DestroyLater(object, delay);
}

void Destroy(Component* component, float delay) {
    if (!component || !component->gameObject()) return;
    // The object keeps a raw pointer to its Transform and uses it without a null check, so the two
    // must go together.
    if (dynamic_cast<Transform*>(component)) {
        Log::Error("Destroy: a Transform cannot be destroyed on its own; destroy " +
                   component->gameObject()->Name() + " instead");
        return;
    }
    component->gameObject()->GetScene()->DestroyLater(component, delay);
}

void DestroyImmediate(GameObject* object) {
    if (!object || !object->GetScene()) return;
    object->GetScene()->DestroyNow(object);
}

void DontDestroyOnLoad(GameObject* object) {
    if (!object) return;
    // The mark goes on the root, so passing a child keeps its entire tree.
    object->transform()->Root()->gameObject()->persistent_ = true;
}

namespace {

// Copies one object, then recurses into its children, recording each original and its copy in
// `remap`. References are not touched here, since they may point at parts of the tree that have
// not been copied yet.
GameObject* CloneTree(const GameObject* source, Scene* scene, ObjectRemap& remap,
                      std::vector<std::pair<const Component*, Component*>>& copies) {
    // Created inactive: nothing runs until the whole copy is wired.
    GameObject* copy = scene->CreateObject(source->Name(), false);
    copy->SetLayer(source->Layer());
    copy->SetTag(source->Tag());
    Transform* st = source->transform();
    Transform* ct = copy->transform();
    ct->SetLocalPosition(st->LocalPosition());
    ct->SetLocalRotation(st->LocalRotation());
    ct->SetLocalScale(st->LocalScale());
    remap.Add(source, copy);
    remap.Add(st, ct);
    // Starts at 1 because index 0 is the Transform, which the new object already has and whose
    // local values were copied above.
    for (size_t i = 1; i < source->ComponentCount(); ++i) {
        const Component* original = source->GetComponentAt(i);
        Component* c = original->CloneInto(*copy);
        if (!c) {
            Log::Error("Instantiate: " + original->TypeName() + " on " + source->Name() +
                       " cannot be copied");
            continue;
        }
        remap.Add(original, c);
        copies.emplace_back(original, c);
    }
    for (size_t i = 0; i < st->ChildCount(); ++i) {
        const GameObject* sourceChild = st->GetChild(i)->gameObject();
        GameObject* child = CloneTree(sourceChild, scene, remap, copies);
        // Parenting must come before SetActive: under an inactive parent the flag is only
        // recorded, whereas a child still at the root of a live scene would wake at once.
        child->transform()->SetParent(ct, false);
        child->SetActive(sourceChild->ActiveSelf());
    }
    return copy;
}

// The whole copy, still inactive at its root and with its references remapped.
GameObject* CopyTreeInactive(const GameObject* original, Scene& scene) {
    ObjectRemap remap;
    std::vector<std::pair<const Component*, Component*>> copies;
    GameObject* root = CloneTree(original, &scene, remap, copies);
    // A second pass, run when `remap` holds the whole tree, so a reference to a later sibling
    // resolves as well as one to a parent.
    for (auto& [source, copy] : copies) copy->RemapReferences(remap);
    return root;
}

GameObject* InstantiateImpl(const GameObject* original, Transform* parent, bool worldPositionStays,
                            const Vector3* position, const Quaternion* rotation, bool activate = true) {
    if (!original) {
        Log::Error("Instantiate: the object to copy is null");
        return nullptr;
    }
    Scene* scene = parent ? parent->gameObject()->GetScene() : Scene::Active();
    if (!scene || scene->Dormant()) {
        Log::Error("Instantiate(" + original->Name() + "): there is no active scene");
        return nullptr;
    }
    GameObject* root = CopyTreeInactive(original, *scene);
    Transform* rt = root->transform();
    const Transform* ot = original->transform();
    if (parent) {
        rt->SetParent(parent, false);
        if (worldPositionStays) {
            rt->SetPosition(ot->Position());
            rt->SetRotation(ot->Rotation());
        }
    } else {
        // Without a parent, local and world placement coincide, so the copy takes the original's
        // world pose. An unrotated, unscaled parent at x = 5 and a local x of 1 put the copy at x
        // = 6. Scale stays the original's local scale.
        rt->SetLocalPosition(ot->Position());
        rt->SetLocalRotation(ot->Rotation());
    }
    // An explicit pose is in world space and is applied after parenting, so it overrides the
    // placement above.
    if (position) rt->SetPosition(*position);
    if (rotation) rt->SetRotation(*rotation);
    root->SetName(original->Name() + "(Clone)");
    // Comes last so that Awake sees the final parent, pose and name.
    if (activate) root->SetActive(original->ActiveSelf());
    return root;
}

} // namespace

GameObject* CopyTree(const GameObject* original, Scene& scene, Transform* parent) {
    if (!original) return nullptr;
    GameObject* root = CopyTreeInactive(original, scene);
    if (parent) root->transform()->SetParent(parent, false);
    // In a dormant scene this only records the flag, because ParentActive is false there and
    // nothing wakes.
    root->SetActive(original->ActiveSelf());
    return root;
}

GameObject* Instantiate(const GameObject* original, Transform* parent, bool worldPositionStays) {
    return InstantiateImpl(original, parent, worldPositionStays, nullptr, nullptr);
}

GameObject* Instantiate(const GameObject* original, const Vector3& position, const Quaternion& rotation,
                        Transform* parent) {
    return InstantiateImpl(original, parent, false, &position, &rotation);
}

GameObject* InstantiateInactive(const GameObject* original, Transform* parent) {
    // Only the root is held off; its children keep their own flags, so one SetActive(true) on the
    // root wakes the tree, provided its parent is active.
    return InstantiateImpl(original, parent, false, nullptr, nullptr, false);
}

} // namespace engine
