// Component and data types used only by the data layer's tests, covering every kind of field.
#pragma once

#include "engine/core/Paths.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/data/DataTypes.h"
#include "engine/data/Reflection.h"

#include <gtest/gtest.h>

namespace engine::test {

// Files name the members by text, so a new member also needs an entry in RegisterTestTypes. Calm
// comes first and is the default in the types below; tests use the others to tell a value that was
// read from one left alone.
enum class Mood { Calm, Angry, Sad };

// A target for event bindings. Its methods cover no argument, each single argument type and a
// pair, and store what they were given.
class Receiver : public Component {
public:
    // The one registered data member: files can set it, while the others are plain memory for the
    // tests.
    int hits = 0;
    int lastInt = 0;
    float lastFloat = 0;
    bool lastBool = false;
    std::string lastText;
    // Names of the calls in the order they arrived.
    std::vector<std::string> calls;

    // The comma joins two expressions in one statement. Hit and Score are the methods that add to
    // calls.
    void Hit() { ++hits, calls.push_back("Hit"); }
    void Score(int v) { lastInt = v, calls.push_back("Score"); }
    void SetSpeed(float v) { lastFloat = v; }
    void SetFlag(bool v) { lastBool = v; }
    void Say(const std::string& text) { lastText = text; }
    void Pair(int a, float b) { lastInt = a, lastFloat = b; }

    // The strings are the names a file uses, under "fields" or as the "method" of a binding, so
    // renaming one breaks the fixtures even though the code still compiles.
    static void Reflect(TypeBuilder<Receiver>& t) {
        t.Field("hits", &Receiver::hits)
            .Method("Hit", &Receiver::Hit)
            .Method("Score", &Receiver::Score)
            .Method("SetSpeed", &Receiver::SetSpeed)
            .Method("SetFlag", &Receiver::SetFlag)
            .Method("Say", &Receiver::Say)
            .Method("Pair", &Receiver::Pair);
    }
};

// A second registered type deriving from a registered one: its fields come through Base.
class LoudReceiver : public Receiver {
public:
    float volume = 1;
    static void Reflect(TypeBuilder<LoudReceiver>& t) {
        // Base brings in the fields and methods of Receiver, so hits and Score can be found on
        // this type without being listed again.
        t.Base<Receiver>().Field("volume", &LoudReceiver::volume);
    }
};

// A plain record, neither component nor asset, and never registered by name: it is described
// through the fields that hold it. It sits in both Everything and Catalogue, and its anchor can be
// set only in the former, since object paths are allowed only in prefabs.
struct Spring {
    float stiffness = 1;
    Handle<GameObject> anchor;
    std::vector<int> steps;
    static void Reflect(TypeBuilder<Spring>& t) {
        t.Field("stiffness", &Spring::stiffness)
            .Field("anchor", &Spring::anchor)
            .Field("steps", &Spring::steps);
    }
};

class Catalogue : public DataAsset {
public:
    std::string title;
    std::vector<std::string> levels;
    Mood mood = Mood::Calm;
    Spring spring;
    static void Reflect(TypeBuilder<Catalogue>& t) {
        t.Field("title", &Catalogue::title)
            .Field("levels", &Catalogue::levels)
            .Field("mood", &Catalogue::mood)
            .Field("spring", &Catalogue::spring);
    }
};

// Exists to be the wrong type: a test asks for a Catalogue file as this and expects a refusal.
class OtherData : public DataAsset {
public:
    int value = 0;
    static void Reflect(TypeBuilder<OtherData>& t) { t.Field("value", &OtherData::value); }
};

// One member for each kind of field the reader supports, alone and in lists. A new kind needs a
// member, a Field line below and a value in ALL_FIELDS, or the round trip will not cover it.
class Everything : public Component {
public:
    bool flag = false;
    int count = 0;
    float speed = 0;
    std::string label;
    Mood mood = Mood::Calm;
    Vector2 v2{0, 0};
    Vector3 v3{0, 0, 0};
    Vector4 v4{0, 0, 0, 0};
    Vector3Int cell{0, 0, 0};
    Quaternion rotation = Quat::Identity;
    Color tint;
    AnimationCurve curve;
    std::vector<float> weights;
    std::vector<Vector3> points;
    std::vector<Mood> moods;
    Handle<GameObject> target;
    Handle<Transform> pivot;
    Handle<Receiver> receiver;
    std::vector<Handle<GameObject>> group;
    std::shared_ptr<TextAsset> note;
    std::shared_ptr<Catalogue> catalogue;
    Spring spring;
    std::vector<Spring> springs;
    // Fires without arguments, so a binding to a method such as Score must store its argument in
    // the file, whereas onPair hands its own int and float to the method.
    Event<> onFire;
    Event<int, float> onPair;

    static void Reflect(TypeBuilder<Everything>& t) {
        t.Field("flag", &Everything::flag)
            .Field("count", &Everything::count)
            .Field("speed", &Everything::speed)
            .Field("label", &Everything::label)
            .Field("mood", &Everything::mood)
            .Field("v2", &Everything::v2)
            .Field("v3", &Everything::v3)
            .Field("v4", &Everything::v4)
            .Field("cell", &Everything::cell)
            .Field("rotation", &Everything::rotation)
            .Field("tint", &Everything::tint)
            .Field("curve", &Everything::curve)
            .Field("weights", &Everything::weights)
            .Field("points", &Everything::points)
            .Field("moods", &Everything::moods)
            .Field("target", &Everything::target)
            .Field("pivot", &Everything::pivot)
            .Field("receiver", &Everything::receiver)
            .Field("group", &Everything::group)
            .Field("note", &Everything::note)
            .Field("catalogue", &Everything::catalogue)
            .Field("spring", &Everything::spring)
            .Field("springs", &Everything::springs)
            .Field("onFire", &Everything::onFire)
            .Field("onPair", &Everything::onPair)
            .Method("Fire", &Everything::Fire);
    }
    void Fire() { onFire.Invoke(); }
};

// Runs before each test, so every call here must be harmless when repeated. The enum and the base
// class Receiver are registered ahead of the types that use them.
inline void RegisterTestTypes() {
    RegisterDataTypes();
    RegisterEnum<Mood>("Mood", {{"Calm", Mood::Calm}, {"Angry", Mood::Angry}, {"Sad", Mood::Sad}});
    RegisterType<Receiver>("Receiver");
    RegisterType<LoudReceiver>("LoudReceiver");
    RegisterType<Everything>("Everything");
    RegisterType<Catalogue>("Catalogue");
    RegisterType<OtherData>("OtherData");
}

inline std::string FixturesDir() {
    // The two literals are joined at compile time, so the macro must expand to a string literal.
    return CHAINSLASH_SOURCE_DIR "/tests/engine/data/fixtures/";
}

// Test types registered, the fixtures folder as assets, an empty cache and a running scene.
class DataTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterTestTypes();
        // The clock is shared by the whole process and would otherwise carry over from the
        // previous test.
        Time::Reset();
        Paths::SetAssetsDir(FixturesDir());
        Resources::UnloadAll();
    }
    void TearDown() override {
        // TearDown runs before the members are destroyed, so cached assets go while the scene
        // still exists.
        Resources::UnloadAll();
        Paths::SetAssetsDir("");
    }
    Scene scene;
};

} // namespace engine::test
