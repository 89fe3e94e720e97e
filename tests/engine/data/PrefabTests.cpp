// Nested prefab instances, references on Instantiate and persistent event bindings.
#include "TestTypes.h"

#include "engine/core/Layers.h"
#include "engine/core/LogCapture.h"
#include "engine/data/Prefab.h"

namespace engine::test {
namespace {

// Adds nothing to the shared fixture and only gives these tests a suite name of their own.
class PrefabTest : public DataTest {};

TEST_F(PrefabTest, NestedOverrides_OuterFileWins_UntouchedValuesComeFromInside) {
    // Three files are layered here: Outer instances Middle, which instances Inner. Each value
    // checked below was chosen to show which layer it came from.
    auto outer = Resources::Load<Prefab>("Prefabs/Outer");
    ASSERT_TRUE(outer);
    GameObject* root = outer->Root();
    EXPECT_EQ(root->Name(), "Outer");
    EXPECT_EQ(root->Layer(), Layers::NameToLayer("Water"));
    Transform* core = root->transform()->Find("Core");
    ASSERT_NE(core, nullptr);
    auto* e = core->gameObject()->GetComponent<Everything>();
    ASSERT_NE(e, nullptr);
    EXPECT_FLOAT_EQ(e->speed, 3);  // outer over middle over inner
    EXPECT_EQ(e->label, "middle"); // middle over inner
    EXPECT_EQ(e->count, 1);        // inner only
    // This is the child Inner calls Tip, renamed on the way out. Inner's target was written with
    // the old name, so it has to be bound to the object and not looked up again by name.
    Transform* point = root->transform()->Find("Core/Point");
    ASSERT_NE(point, nullptr);
    EXPECT_FALSE(point->gameObject()->ActiveSelf());
    EXPECT_EQ(point->LocalPosition(), Vector3(5, 0, 0)); // outer replaced inner's position
    EXPECT_EQ(point->LocalScale(), Vector3(2, 2, 2));    // middle's scale kept
    // Inner's reference follows the copy, and the outer file's reference names the renamed child.
    EXPECT_EQ(e->target.Get(), point->gameObject());
    EXPECT_EQ(e->receiver.Get(), point->gameObject()->GetComponent<Receiver>());
    // The inner template itself is untouched.
    auto inner = Resources::Load<Prefab>("Prefabs/Inner");
    // Overrides must be applied to a copy: if they were written into Inner's cached template,
    // speed would read 3 here and Tip would be gone.
    EXPECT_FLOAT_EQ(inner->Root()->GetComponent<Everything>()->speed, 1);
    EXPECT_NE(inner->Root()->transform()->Find("Tip"), nullptr);
}

TEST_F(PrefabTest, BrokenNestedFiles_AreRefusedWithTheirOwnNames) {
    // A failed load returns only an empty pointer and the reason goes to the log, so the capture
    // has to exist before the first load.
    LogCapture log;
    // The cycle must end in an error and an empty result, not in endless nesting.
    EXPECT_FALSE(Resources::Load<Prefab>("Prefabs/CycleA"));
    EXPECT_TRUE(log.Has(LogType::Error, "refers to itself")) << log.messages[0].text;
    // An override that points at an object the nested prefab does not have fails the whole load
    // instead of being dropped.
    EXPECT_FALSE(Resources::Load<Prefab>("Broken/StaleOverride"));
    EXPECT_TRUE(log.Has(LogType::Error, "/root/overrides/0/path: no object at 'Core/Tip'"));
    EXPECT_FALSE(Resources::Load<Prefab>("Broken/BadSpeed"));
    EXPECT_TRUE(
        log.Has(LogType::Error,
                "Broken/BadSpeed.json: /root/children/0/components/0/fields/speed: expected a number"));
}

TEST_F(PrefabTest, Instantiate_RemapsEveryInternalReferenceToTheCopy) {
    // The fields cover each place a reference can sit: single handles, a list, a nested struct, a
    // list of structs and an event binding. The same name Hand serves for an object, a transform
    // and a component, so the field's type decides what is picked from that object.
    const char* text = R"({"kind": "prefab", "root": {"name": "Rig",
      "components": [{"type": "Everything", "fields": {
        "target": "Hand", "pivot": "Hand", "receiver": "Hand", "group": ["", "Hand"],
        "spring": {"anchor": "Hand"}, "springs": [{"anchor": ""}],
        "onFire": [{"object": "Hand", "component": "Receiver", "method": "Hit"}]}}],
      "children": [{"name": "Hand", "components": [{"type": "Receiver"}]}]}})";
    std::vector<LoadError> errors;
    Prefab prefab(ReadPrefabText(text, "rig.json", errors));
    ASSERT_NE(prefab.Root(), nullptr);
    // Two copies are made so that a reference left pointing at the template, or at the other copy,
    // fails one of the comparisons below.
    GameObject* a = prefab.Instantiate();
    GameObject* b = prefab.Instantiate();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->GetScene(), &scene);
    for (GameObject* copy : {a, b}) {
        auto* e = copy->GetComponent<Everything>();
        GameObject* hand = copy->transform()->Find("Hand")->gameObject();
        auto* receiver = hand->GetComponent<Receiver>();
        EXPECT_EQ(e->target.Get(), hand);
        EXPECT_EQ(e->pivot.Get(), hand->transform());
        EXPECT_EQ(e->receiver.Get(), receiver);
        // The first entry resolves to the copy's own root and the second to its child, in the
        // order of the file.
        EXPECT_EQ(e->group, (std::vector<Handle<GameObject>>{copy, hand}));
        EXPECT_EQ(e->spring.anchor.Get(), hand);
        EXPECT_EQ(e->springs[0].anchor.Get(), copy);
        e->Fire();
        // Exactly one hit shows that the event binding was remapped too. If firing a reached b's
        // receiver, a would still have 0 hits here.
        EXPECT_EQ(receiver->hits, 1);
    }
    // The template's own receiver stays at 0, so neither copy fired into the template.
    EXPECT_EQ(prefab.Root()->transform()->Find("Hand")->gameObject()->GetComponent<Receiver>()->hits, 0);
    EXPECT_TRUE(a->ActiveInHierarchy());
}

TEST_F(PrefabTest, Event_CallsPersistentTargetsThenListeners_WithConstantOrOwnArguments) {
    // Bindings with an argument pass that constant, whatever the event carries. The onPair binding
    // has none, so its method receives the values given to Invoke.
    const char* text = R"({"kind": "prefab", "root": {"name": "Rig",
      "components": [{"type": "Everything", "fields": {
        "onFire": [{"object": "Hand", "component": "Receiver", "method": "Hit"},
                   {"object": "Hand", "component": "Receiver", "method": "Score", "argument": 7},
                   {"object": "Hand", "component": "Receiver", "method": "SetSpeed", "argument": 1.5},
                   {"object": "Hand", "component": "Receiver", "method": "SetFlag", "argument": true},
                   {"object": "Hand", "component": "Receiver", "method": "Say", "argument": "hi"}],
        "onPair": [{"object": "Hand", "component": "Receiver", "method": "Pair"}]}}],
      "children": [{"name": "Hand", "components": [{"type": "Receiver"}]}]}})";
    std::vector<LoadError> errors;
    Prefab prefab(ReadPrefabText(text, "rig.json", errors));
    ASSERT_NE(prefab.Root(), nullptr) << errors[0].Text();
    GameObject* copy = prefab.Instantiate();
    auto* e = copy->GetComponent<Everything>();
    auto* receiver = copy->transform()->Find("Hand")->gameObject()->GetComponent<Receiver>();

    // The listeners write to the same vector as the receiver's methods, so one list shows the
    // order across both kinds of target. The vector belongs to the receiver and lives no longer
    // than it does.
    std::vector<std::string>& calls = receiver->calls;
    auto first = e->onFire.AddListener([&] { calls.push_back("listener1"); });
    e->onFire.AddListener([&] {
        calls.push_back("listener2");
        // Removes another listener while the event is still being invoked. The first listener has
        // already run by then, so the change shows only from the next Invoke on. On that second
        // round the handle is already gone, and removing it again leaves the count at 1.
        e->onFire.RemoveListener(first);
    });
    e->onFire.Invoke();
    // The setters and Say leave no entry in this list, so their calls are checked through the last
    // values they stored.
    EXPECT_EQ(calls, (std::vector<std::string>{"Hit", "Score", "listener1", "listener2"}));
    EXPECT_EQ(receiver->lastInt, 7);
    EXPECT_FLOAT_EQ(receiver->lastFloat, 1.5f);
    EXPECT_TRUE(receiver->lastBool);
    EXPECT_EQ(receiver->lastText, "hi");
    calls.clear();
    e->onFire.Invoke();
    EXPECT_EQ(calls, (std::vector<std::string>{"Hit", "Score", "listener2"}));
    EXPECT_EQ(e->onFire.ListenerCount(), 1u);

    e->onPair.Invoke(3, 0.25f);
    // The 3 and 0.25 replace the 7 and 1.5 left by the constant arguments, so these checks cannot
    // pass on old values.
    EXPECT_EQ(receiver->lastInt, 3);
    EXPECT_FLOAT_EQ(receiver->lastFloat, 0.25f);

    // A destroyed target is skipped.
    e->onFire.RemoveAllListeners();
    EXPECT_EQ(e->onFire.ListenerCount(), 0u);
    // The listeners push into a vector owned by this receiver, so they had to be removed before it
    // is destroyed.
    DestroyImmediate(receiver->gameObject());
    // No value is checked here; the test passes if the bindings to the destroyed object are
    // skipped without a crash.
    e->onFire.Invoke();
}

} // namespace
} // namespace engine::test
