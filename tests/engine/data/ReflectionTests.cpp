// Reading every kind of field, writing it back, and the errors a bad file reports.
#include "TestTypes.h"

#include "engine/core/Layers.h"
#include "engine/core/LogCapture.h"
#include "engine/data/Prefab.h"

namespace engine::test {
namespace {

// One document that sets every field Everything registers, so a new field kind needs an entry here
// too. Paths such as "Arm/Hand" start below the root, "" is the root itself and null is an empty
// handle. The root's component points at objects under "children", so handles can be resolved only
// once the whole tree exists. Hand carries both a Receiver and a LoudReceiver, which is why
// references there name the component they want.
const char* ALL_FIELDS = R"({
  "kind": "prefab",
  "root": {
    "name": "Root",
    "layer": "Water",
    "tag": "Player",
    "transform": {"position": [1, 2, 3], "rotation": [0, 90, 0], "scale": [2, 2, 2]},
    "components": [{"type": "Everything", "enabled": false, "fields": {
      "flag": true, "count": -7, "speed": 2.5, "label": "hello", "mood": "Angry",
      "v2": [1, 2], "v3": [1, 2, 3], "v4": [1, 2, 3, 4], "cell": [4, 5, 6],
      "rotation": [0, 0, 90], "tint": "#FF800040",
      "curve": [[0, 0, 0, 1], [1, 2, "inf", 0]],
      "weights": [0.5, 1.5], "points": [[1, 0, 0], [0, 1, 0]], "moods": ["Sad", "Calm"],
      "target": "Arm/Hand", "pivot": "Arm", "receiver": {"path": "Arm/Hand", "component": "LoudReceiver"},
      "group": ["", "Arm", null],
      "note": "Data/Note", "catalogue": "Data/Catalogue",
      "spring": {"stiffness": 3, "anchor": "Arm", "steps": [1, 2, 3]},
      "springs": [{"stiffness": 5, "anchor": "Arm/Hand"}],
      "onFire": [{"object": "Arm/Hand", "component": "Receiver", "method": "Hit"},
                 {"object": "Arm/Hand", "component": "Receiver", "method": "Score", "argument": 42}],
      "onPair": [{"object": "Arm/Hand", "component": "LoudReceiver", "method": "Pair"}]
    }}],
    "children": [{"name": "Arm", "active": false, "children": [
      {"name": "Hand", "components": [{"type": "Receiver"}, {"type": "LoudReceiver", "fields": {"volume": 0.25}}]}
    ]}]
  }
})";

class ReflectionTest : public DataTest {};

// Checks the values in memory first, then the writer. The final comparison is between two written
// documents, not with ALL_FIELDS, so the writer may spell a value differently from the text above
// as long as reading it back gives the same result.
TEST_F(ReflectionTest, EveryFieldKind_ReadsAndWritesBackUnchanged) {
    std::vector<LoadError> errors;
    GameObject* root = ReadPrefabText(ALL_FIELDS, "all.json", errors);
    // The message looks at errors[0] only if there is one, since a null root with an empty list
    // must fail the test and not crash it.
    ASSERT_NE(root, nullptr) << (errors.empty() ? "" : errors[0].Text());
    auto* e = root->GetComponent<Everything>();
    ASSERT_NE(e, nullptr);
    GameObject* arm = root->transform()->Find("Arm")->gameObject();
    GameObject* hand = root->transform()->Find("Arm/Hand")->gameObject();

    EXPECT_EQ(root->Layer(), Layers::NameToLayer("Water"));
    EXPECT_EQ(root->Tag(), "Player");
    EXPECT_FALSE(arm->ActiveSelf());
    EXPECT_EQ(root->transform()->LocalPosition(), Vector3(1, 2, 3));
    EXPECT_NEAR(Quat::Angle(root->transform()->LocalRotation(), Quat::Euler(0, 90, 0)), 0, 1e-3);
    EXPECT_FALSE(e->Enabled());
    EXPECT_TRUE(e->flag);
    EXPECT_EQ(e->count, -7);
    EXPECT_FLOAT_EQ(e->speed, 2.5f);
    EXPECT_EQ(e->label, "hello");
    EXPECT_EQ(e->mood, Mood::Angry);
    EXPECT_EQ(e->v4, Vector4(1, 2, 3, 4));
    EXPECT_EQ(e->cell, Vector3Int(4, 5, 6));
    EXPECT_NEAR(Quat::Angle(e->rotation, Quat::Euler(0, 0, 90)), 0, 1e-3);
    // Colour text is read as RRGGBBAA: in "#FF800040" the third pair, 00, is blue, the second, 80,
    // is 128 for green and the last, 40, is 64 for alpha.
    EXPECT_FLOAT_EQ(e->tint.g, 128 / 255.0f);
    EXPECT_FLOAT_EQ(e->tint.a, 64 / 255.0f);
    ASSERT_EQ(e->curve.Length(), 2);
    // JSON has no literal for infinity, so a tangent may be the string "inf". A key lists time,
    // value, in tangent and out tangent; the second key [1, 2, "inf", 0] therefore has an infinite
    // in tangent, while a key's time and value must be finite.
    EXPECT_TRUE(std::isinf(e->curve.Keys()[1].inTangent));
    EXPECT_EQ(e->points[1], Vector3(0, 1, 0));
    EXPECT_EQ(e->moods, (std::vector<Mood>{Mood::Sad, Mood::Calm}));
    EXPECT_EQ(e->target.Get(), hand);
    EXPECT_EQ(e->pivot.Get(), arm->transform());
    // Both components on Hand would fit a Handle<Receiver>, because LoudReceiver derives from
    // Receiver; the "component" name in the document decides which one is taken.
    EXPECT_EQ(e->receiver.Get(), hand->GetComponent<LoudReceiver>());
    EXPECT_EQ(e->group, (std::vector<Handle<GameObject>>{root, arm, nullptr}));
    ASSERT_TRUE(e->note);
    EXPECT_EQ(e->note->text, "a note\n");
    ASSERT_TRUE(e->catalogue);
    EXPECT_EQ(e->catalogue->levels, (std::vector<std::string>{"Levels/L1", "Levels/L2"}));
    EXPECT_EQ(e->spring.anchor.Get(), arm);
    EXPECT_EQ(e->spring.steps, (std::vector<int>{1, 2, 3}));
    ASSERT_EQ(e->springs.size(), 1u);
    EXPECT_EQ(e->springs[0].anchor.Get(), hand);
    EXPECT_FLOAT_EQ(hand->GetComponent<LoudReceiver>()->volume, 0.25f);
    ASSERT_EQ(e->onFire.PersistentCount(), 2u);

    // Written, read again and written again: the two documents agree.
    Json first = WritePrefab(*root);
    // The context carries the file name used in errors and collects the errors themselves, in
    // place of the separate arguments of ReadPrefabText.
    ReadContext context;
    context.file = "again.json";
    GameObject* again = ReadPrefab(first, context);
    ASSERT_NE(again, nullptr) << (context.errors.empty() ? "" : context.errors[0].Text());
    EXPECT_EQ(WritePrefab(*again), first);
    // The test destroys both trees itself and does not leave them to the fixture's teardown.
    DestroyImmediate(again);
    DestroyImmediate(root);
}

// The title, the mood and the stiffness expected here all differ from the defaults in Catalogue
// and Spring, so they can only come from the file. The second half goes through text, with dump
// and a fresh parse, and compares the written JSON because the two assets are separate objects.
TEST_F(ReflectionTest, DataAsset_ReadsAndWritesBackUnchanged) {
    auto catalogue = Resources::Load<Catalogue>("Data/Catalogue");
    ASSERT_TRUE(catalogue);
    EXPECT_EQ(catalogue->title, "Main");
    EXPECT_EQ(catalogue->mood, Mood::Sad);
    EXPECT_FLOAT_EQ(catalogue->spring.stiffness, 4);
    Json written = WriteDataAsset(*catalogue);
    std::vector<LoadError> errors;
    auto again = ReadDataAssetText(written.dump(), "again.json", errors);
    ASSERT_TRUE(again);
    EXPECT_EQ(WriteDataAsset(*again), written);
}

// One row of the error table: a fragment of JSON that is wrong in one way, and the error it has to
// produce.
struct ErrorCase {
    const char* what;
    // Replaces @ in the document below.
    const char* fields;
    // Compared whole, so it must name the exact element at fault, down to a list index such as
    // weights/1.
    const char* pointer;
    // Only a part of the message; the test searches for it, so the wording around it may change.
    const char* message;
};

// Each row is spliced into the same small document and read. The read must return null, report the
// expected error and, after unloading, leave as many objects in the template scene as before.
TEST_F(ReflectionTest, EachErrorClass_NamesFileAndPointer_AndLeavesNothingBehind) {
    // The @ stands between two keys of the root object and a comma follows it, so a fragment is
    // one or more complete "key": value pairs with no comma at the end. Arm/Hand exists and has a
    // Receiver, so a row about references fails for the reason it names and not because the target
    // is absent.
    const std::string document = R"({"kind": "prefab", "root": {"name": "Root", @,
        "children": [{"name": "Arm", "children": [{"name": "Hand", "components": [{"type": "Receiver"}]}]}]}})";
    // Rows are built to be wrong in a single respect. For example 3000000000 is a proper integer
    // but exceeds the 2147483647 an int can hold, and the "wrong component type" row points at the
    // root's own Everything, which exists but is no Receiver. Pair takes two parameters while
    // onFire passes none, so it cannot be bound without more information.
    const ErrorCase cases[] = {
        {"unknown type", R"("components": [{"type": "Nope"}])", "/root/components/0/type",
         "unknown component type 'Nope'"},
        {"transform as component", R"("components": [{"type": "Transform"}])", "/root/components/0/type",
         "the Transform is set with"},
        {"unknown field", R"("components": [{"type": "Everything", "fields": {"sped": 1}}])",
         "/root/components/0/fields/sped", "Everything has no field 'sped'"},
        {"wrong value type", R"("components": [{"type": "Everything", "fields": {"speed": "fast"}}])",
         "/root/components/0/fields/speed", "expected a number"},
        {"integer out of range", R"("components": [{"type": "Everything", "fields": {"count": 3000000000}}])",
         "/root/components/0/fields/count", "out of range"},
        {"list element", R"("components": [{"type": "Everything", "fields": {"weights": [1, "x"]}}])",
         "/root/components/0/fields/weights/1", "expected a number"},
        {"record field",
         R"("components": [{"type": "Everything", "fields": {"spring": {"stiffness": true}}}])",
         "/root/components/0/fields/spring/stiffness", "expected a number"},
        {"unknown enum member", R"("components": [{"type": "Everything", "fields": {"mood": "Happy"}}])",
         "/root/components/0/fields/mood", "unknown member 'Happy' of Mood"},
        {"missing object", R"("components": [{"type": "Everything", "fields": {"target": "Arm/Foot"}}])",
         "/root/components/0/fields/target", "no object at path 'Arm/Foot'"},
        {"missing component", R"("components": [{"type": "Everything", "fields": {"receiver": "Arm"}}])",
         "/root/components/0/fields/receiver", "object 'Arm' has no Receiver component"},
        {"wrong component type",
         R"("components": [{"type": "Everything", "fields": {"receiver": {"path": "", "component": "Everything"}}}])",
         "/root/components/0/fields/receiver", "component Everything is not a Receiver"},
        {"missing asset", R"("components": [{"type": "Everything", "fields": {"note": "Data/Nothing"}}])",
         "/root/components/0/fields/note", "cannot load TextAsset 'Data/Nothing'"},
        {"unknown method",
         R"("components": [{"type": "Everything", "fields": {"onFire": [{"object": "Arm/Hand", "component": "Receiver", "method": "Jump"}]}}])",
         "/root/components/0/fields/onFire/0/method", "Receiver has no bindable method 'Jump'"},
        {"wrong argument",
         R"("components": [{"type": "Everything", "fields": {"onFire": [{"object": "Arm/Hand", "component": "Receiver", "method": "Score", "argument": "x"}]}}])",
         "/root/components/0/fields/onFire/0/argument", "expected an integer"},
        {"argument needed",
         R"("components": [{"type": "Everything", "fields": {"onFire": [{"object": "Arm/Hand", "component": "Receiver", "method": "Pair"}]}}])",
         "/root/components/0/fields/onFire/0/method", "give an \"argument\""},
        {"unknown layer", R"("layer": "Lava")", "/root/layer", "unknown layer 'Lava'"},
        {"unknown key", R"("colour": "red")", "/root/colour", "unknown key"},
        {"missing prefab", R"("prefab": "Prefabs/Nothing")", "/root/prefab",
         "cannot load prefab 'Prefabs/Nothing'"},
        {"override of a missing object", R"("prefab": "Prefabs/Inner", "overrides": [{"path": "Tail"}])",
         "/root/overrides/0/path", "no object at 'Tail' in prefab 'Prefabs/Inner'"},
        {"override of a missing component",
         R"("prefab": "Prefabs/Inner", "overrides": [{"path": "Tip", "components": [{"type": "Everything"}]}])",
         "/root/overrides/0/components/0/type", "has no Everything component number 0"},
    };
    // Held by reference across the UnloadAll calls below, so the template scene itself has to
    // outlive an unload; only its contents go.
    Scene& templates = Resources::TemplateScene();
    for (const ErrorCase& row : cases) {
        SCOPED_TRACE(row.what);
        std::string text = document;
        text.replace(text.find('@'), 1, row.fields);
        // The cache is empty here in every pass, from SetUp in the first and from the UnloadAll of
        // the previous row afterwards, so the count is a fair baseline.
        size_t before = templates.ObjectCount();
        std::vector<LoadError> errors;
        LogCapture log;
        EXPECT_EQ(ReadPrefabText(text, "assets/Levels/L1.json", errors), nullptr);
        ASSERT_FALSE(errors.empty());
        bool found = false;
        // A fragment may cause further errors, so the whole list is searched. Pointer and message
        // must match in the same entry; a right message at a wrong place does not count.
        for (const LoadError& e : errors)
            found = found || (e.pointer == row.pointer && e.message.find(row.message) != std::string::npos);
        EXPECT_TRUE(found) << errors[0].Text();
        // rfind with start position 0 can match only at the very beginning, so a result of 0 means
        // "starts with". It pins the form of the text: file, colon, space, pointer.
        EXPECT_EQ(errors[0].Text().rfind("assets/Levels/L1.json: /root/", 0), 0u) << errors[0].Text();
        // Nested assets loaded on the way stay cached; the failed tree itself is gone.
        Resources::UnloadAll();
        EXPECT_EQ(templates.ObjectCount(), before);
    }
}

// The reader does not stop at the first mistake in a well-formed document, but a syntax error
// leaves nothing to walk and gives a single error. The same vector is passed to all three reads.
TEST_F(ReflectionTest, BadDocument_ReportsEveryErrorAndSyntaxErrors) {
    std::vector<LoadError> errors;
    ReadPrefabText(R"({"kind": "prefab", "root": {"name": 3, "components": [{"type": "Everything",
        "fields": {"speed": "x", "flag": 1}}], "children": [{"layer": "Lava"}]}})",
                   "many.json", errors);
    // The four are the numeric name, the text given for speed, the number given for flag, and the
    // unknown layer on the child.
    EXPECT_EQ(errors.size(), 4u);
    ReadPrefabText(R"({"kind": "prefab", "root": {)", "broken.json", errors);
    // One and not five: a read has to clear the errors of the one before it instead of appending
    // to them.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].Text().rfind("broken.json: /: invalid JSON", 0), 0u) << errors[0].Text();
    ReadDataAssetText(R"({"kind": "data", "type": "Catalogue", "fields": {"spring": {"anchor": "Arm"}}})",
                      "data.json", errors);
    ASSERT_EQ(errors.size(), 1u);
    // In a data asset the pointer starts at /fields, as there is no object tree and so no /root.
    // That is also why an object path such as "Arm" has nothing to refer to here.
    EXPECT_EQ(errors[0].pointer, "/fields/spring/anchor");
    EXPECT_NE(errors[0].message.find("only allowed inside prefabs"), std::string::npos);
}

// Registering the same type again under its name returns the existing TypeInfo. The fixture relies
// on this, because its SetUp registers all test types before every test in the same process.
TEST_F(ReflectionTest, Registration_IsIdempotentAndNamesComponents) {
    const TypeInfo* first = TypeOf<Everything>();
    EXPECT_EQ(RegisterType<Everything>("Everything"), first);
    LogCapture log;
    // A different C++ type asking for a name in use is refused with null and an error in the log.
    struct Clash : Component {};
    EXPECT_EQ(RegisterType<Clash>("Everything"), nullptr);
    EXPECT_TRUE(log.Has(LogType::Error, "already taken"));
    GameObject* go = GameObject::Create("x");
    EXPECT_EQ(go->AddComponent<LoudReceiver>()->TypeName(), "LoudReceiver");
    // Fields and methods of the registered base come along.
    EXPECT_NE(TypeOf<LoudReceiver>()->FindField("hits"), nullptr);
    EXPECT_NE(TypeOf<LoudReceiver>()->FindMethod("Score"), nullptr);
}

} // namespace
} // namespace engine::test
