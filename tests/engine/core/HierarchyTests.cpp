/*
 * Checks the object tree of a Scene: component searches, destruction, copying, re-parenting and
 * the moment Awake runs. Make() builds small trees in which each object carries a Marker with the
 * object's own name, so the order of a search can be read as a string. Destruction is watched
 * through handles, which turn empty once the object is gone, and deferred work takes effect only
 * when the test calls Step().
 */
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

// Not a Component itself, so searching for it shows that lookups also work through an interface a
// component implements.
struct IMarker {
    virtual ~IMarker() = default;
    virtual std::string Id() const = 0;
};

class Marker : public Component, public IMarker {
public:
    explicit Marker(std::string id = "") : id(std::move(id)) {}
    std::string Id() const override { return id; }
    std::string id;
    Handle<Marker> buddy;
    Handle<GameObject> target;
    Handle<Marker> outside;
    // Instantiate needs this to point the copy's handles at copied objects. A handle whose target
    // was not part of the copied tree keeps its old target.
    void RemapReferences(const ObjectRemap& remap) override {
        remap.Remap(buddy);
        remap.Remap(target);
        remap.Remap(outside);
    }
};

class HierarchyTest : public ::testing::Test {
protected:
    void SetUp() override { Time::Reset(); }
    Scene scene;

    // A null parent makes a root object. The active flag is set last, so the Marker is added
    // before an object is switched off.
    GameObject* Make(const char* name, GameObject* parent, bool active = true) {
        GameObject* go = GameObject::Create(name, parent ? parent->transform() : nullptr);
        go->AddComponent<Marker>(name);
        go->SetActive(active);
        return go;
    }
    // Joins the ids in the order found, so one string comparison checks both the members and their
    // order.
    static std::string Ids(const std::vector<IMarker*>& list) {
        std::string s;
        for (auto* m : list) s += m->Id();
        return s;
    }
};

} // namespace

TEST_F(HierarchyTest, SearchIsObjectFirstThenChildrenDepthFirst_SkippingInactiveBranchesUnlessAsked) {
    // root(a) -> b -> d, b -> e(inactive) -> f ; root -> c
    GameObject* a = Make("a", nullptr);
    GameObject* b = Make("b", a);
    Make("d", b);
    GameObject* e = Make("e", b, false);
    Make("f", e);
    Make("c", a);

    // f is active itself but sits under the inactive e, so the whole branch is left out unless
    // inactive objects are asked for.
    EXPECT_EQ(Ids(a->GetComponentsInChildren<IMarker>()), "abdc");
    EXPECT_EQ(Ids(a->GetComponentsInChildren<IMarker>(true)), "abdefc");
    // The rule covers the object searched from as well: e is inactive, so its own Marker is not
    // found.
    EXPECT_EQ(e->GetComponentInChildren<IMarker>(), nullptr);
    EXPECT_EQ(e->GetComponentInChildren<IMarker>(true)->Id(), "e");
    GameObject* f = e->transform()->GetChild(0)->gameObject();
    // Starting at f, both f and e count as inactive, so the first match going up is b.
    EXPECT_EQ(f->GetComponentInParent<IMarker>()->Id(), "b") << "inactive objects on the way up are skipped";
    EXPECT_EQ(f->GetComponentInParent<IMarker>(true)->Id(), "f");
    EXPECT_EQ(b->transform()->GetChild(0)->gameObject()->GetComponentInParent<Marker>()->id, "d");
    // The scene-wide search follows the same rule: a, b, c and d are found, e and f are not.
    EXPECT_EQ(scene.FindObjectsOfType<Marker>().size(), 4u);
    EXPECT_EQ(a->transform()->Find("b/e/f"), f->transform());
}

TEST_F(HierarchyTest, DestroyedObjectReadsAsEmptyThroughHandlesAfterFrameEnd) {
    GameObject* a = Make("a", nullptr);
    GameObject* child = Make("child", a);
    Handle<GameObject> handle(a);
    Handle<Marker> childMarker(child->GetComponent<Marker>());
    Destroy(a);
    EXPECT_TRUE(handle) << "destruction is deferred to the end of the frame";
    // The step's end carries out the pending destruction, so the handles are read before and after
    // it.
    scene.Step(1 / 60.0f);
    EXPECT_FALSE(handle);
    EXPECT_FALSE(childMarker) << "children go with their parent";
    EXPECT_EQ(scene.ObjectCount(), 0u);
    // A new object may reuse the slot; the old handle must still read empty.
    GameObject* reuse = GameObject::Create("reuse");
    EXPECT_FALSE(handle);
    EXPECT_TRUE(Handle<GameObject>(reuse));
}

TEST_F(HierarchyTest, DelayedDestroyWaitsForGameTime) {
    GameObject* a = Make("a", nullptr);
    Handle<GameObject> handle(a);
    Destroy(a, 0.5f);
    // 20 steps of 0.02 s are 0.4 s, short of the 0.5 s delay; the next 10 bring it to 0.6 s.
    for (int i = 0; i < 20; ++i) scene.Step(0.02f);
    EXPECT_TRUE(handle);
    for (int i = 0; i < 10; ++i) scene.Step(0.02f);
    EXPECT_FALSE(handle);
}

TEST_F(HierarchyTest, InstantiateCopiesTreeAndRemapsInternalReferences) {
    GameObject* outsider = Make("outsider", nullptr);
    GameObject* root = Make("root", nullptr);
    GameObject* arm = Make("arm", root);
    // Inactive on purpose: the copy must keep the flag, and Find must still reach the object.
    GameObject* hand = Make("hand", arm, false);
    root->transform()->SetPosition({1, 2, 3});
    arm->transform()->SetLocalPosition({0, 1, 0});
    auto* rootMarker = root->GetComponent<Marker>();
    // Two references point inside the tree, one to a component and one to an object, and the third
    // points outside it, so each kind of remapping is covered.
    rootMarker->buddy = hand->GetComponent<Marker>();
    rootMarker->target = arm;
    rootMarker->outside = outsider->GetComponent<Marker>();

    GameObject* copy = Instantiate(root);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Name(), "root(Clone)");
    auto* copyMarker = copy->GetComponent<Marker>();
    Transform* copyArm = copy->transform()->Find("arm");
    ASSERT_NE(copyArm, nullptr);
    Transform* copyHand = copyArm->Find("hand");
    ASSERT_NE(copyHand, nullptr);
    EXPECT_FALSE(copyHand->gameObject()->ActiveSelf());
    EXPECT_EQ(copyMarker->buddy.Get(), copyHand->gameObject()->GetComponent<Marker>());
    EXPECT_EQ(copyMarker->target.Get(), copyArm->gameObject());
    EXPECT_EQ(copyMarker->outside.Get(), outsider->GetComponent<Marker>()) << "outside references stay";
    EXPECT_EQ(copy->transform()->Position(), Vector3(1, 2, 3));
    // The arm's local offset (0, 1, 0) on top of the copied root at (1, 2, 3).
    EXPECT_EQ(copyArm->Position(), Vector3(1, 3, 3));

    // Under a parent the copy keeps its local placement unless asked to keep the world one.
    GameObject* holder = Make("holder", nullptr);
    holder->transform()->SetPosition({10, 0, 0});
    // The root's local (1, 2, 3) is read relative to the holder at x = 10, which gives 11; passing
    // true keeps the world position instead.
    EXPECT_EQ(Instantiate(root, holder->transform())->transform()->Position(), Vector3(11, 2, 3));
    EXPECT_EQ(Instantiate(root, holder->transform(), true)->transform()->Position(), Vector3(1, 2, 3));
    // Instantiating a component copies its whole object and returns the matching component on the
    // copy.
    Marker* viaComponent = Instantiate(rootMarker);
    ASSERT_NE(viaComponent, nullptr);
    EXPECT_NE(viaComponent, rootMarker);
    EXPECT_EQ(viaComponent->id, "root");
}

TEST_F(HierarchyTest, SetParentKeepsWorldPlacementOrLocalValues) {
    GameObject* parent = Make("p", nullptr);
    parent->transform()->SetPosition({5, 0, 0});
    parent->transform()->SetRotation(Quat::Euler(0, 90, 0));
    parent->transform()->SetLocalScale({2, 2, 2});
    GameObject* child = Make("c", nullptr);
    child->transform()->SetPosition({5, 0, 2});

    // Turned 90 degrees about y, the parent's x axis points along world -z. The child is 2 units
    // along world +z from it, so -2 on that axis, halved by the scale to -1.
    child->transform()->SetParent(parent->transform(), true);
    Vector3 p = child->transform()->Position();
    EXPECT_NEAR(p.x, 5, 1e-5);
    EXPECT_NEAR(p.z, 2, 1e-5);
    EXPECT_NEAR(child->transform()->LocalPosition().x, -1, 1e-5)
        << "z+2 in world is x-1 in the turned, doubled parent";
    // The child's world scale stays 1 because its local scale drops to 0.5 under the doubled
    // parent.
    EXPECT_NEAR(child->transform()->LossyScale().x, 1, 1e-5);

    // With false the local values stay as they are, so the local x of -1 becomes the world x once
    // there is no parent.
    child->transform()->SetParent(nullptr, false);
    EXPECT_NEAR(child->transform()->Position().x, -1, 1e-5);
    // The same local values under the same parent bring back the earlier world position.
    child->transform()->SetParent(parent->transform(), false);
    EXPECT_NEAR(child->transform()->Position().z, 2, 1e-5);
    EXPECT_NEAR(child->transform()->Forward().z, 1, 1e-5) << "parent turn and local turn cancel";
}

namespace {
// Records how many active Markers its object can see when Awake runs; -1 means Awake has not run,
// which differs from finding none.
class CountsActiveChildrenOnAwake : public Component {
public:
    void Awake() override { found = static_cast<int>(GetComponentsInChildren<Marker>().size()); }
    int found = -1;
};
} // namespace

TEST_F(HierarchyTest, ParentAwakeSeesItsActiveDescendants) {
    GameObject* root = GameObject::Create("root");
    // Switched off before the probe is added, so Awake waits for SetActive(true), when the
    // children are already in place.
    root->SetActive(false);
    Make("child", root);
    Make("hidden", root, false);
    auto* probe = root->AddComponent<CountsActiveChildrenOnAwake>();
    root->SetActive(true);
    // The root has no Marker and the hidden child is skipped, which leaves one.
    EXPECT_EQ(probe->found, 1);
}
