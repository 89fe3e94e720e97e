// Level and prefab data pass the same checks as the setters: bad physics values are refused with
// the file and the JSON pointer; joint settings Bullet cannot honour load with a warning.
#include "PhysicsTestKit.h"

#include "engine/core/LogCapture.h"
#include "engine/data/Prefab.h"
#include "engine/physics/CharacterJoint.h"
#include "engine/physics/ConfigurableJoint.h"
#include "engine/physics/PhysicsTypes.h"

#include <string>
#include <vector>

namespace {

using namespace engine;

// A one-object prefab with one component of `type` whose fields are `fields` (JSON text).
std::string OneComponent(const std::string& type, const std::string& fields) {
    // The fields text goes in as it stands and must bring its own braces: Rigidbody with {"mass":
    // 0} puts the value at /root/components/0/fields/mass, the pointer the tests expect.
    return R"({"kind": "prefab", "root": {"name": "Crate", "components": [{"type": ")" + type +
           R"(", "fields": )" + fields + "}]}}";
}

// Loads the text into the scene under a made-up file name, which is what the error texts then
// start with, and returns those texts in order. An empty result means the prefab loaded. Every
// call also checks that the root is null exactly when there are errors, so callers need not look
// at the object.
std::vector<std::string> LoadErrors(const std::string& text, Scene& scene) {
    std::vector<LoadError> errors;
    GameObject* root = ReadPrefabText(text, "Prefabs/Crate.json", errors, &scene);
    std::vector<std::string> texts;
    for (const LoadError& e : errors) texts.push_back(e.Text());
    EXPECT_EQ(root == nullptr, !errors.empty()) << "a file loads exactly when it has no error";
    return texts;
}

// One row of the table of refused values: the component to load, its fields as a JSON object, and
// the end of the one error expected.
struct BadValue {
    const char* type;
    const char* fields;
    // Expected error, after "Prefabs/Crate.json: /root/components/0/fields/".
    const char* error;
};

class FieldCheckTest : public PhysicsTest {
protected:
    void SetUp() override {
        PhysicsTest::SetUp();
        // The loader is given components by name, such as "BoxCollider", so the physics types are
        // registered before any test reads a prefab.
        RegisterPhysicsTypes();
    }
};

TEST_F(FieldCheckTest, BadValues_AreRefusedWithFileAndPointer) {
    // 1e39 is a valid JSON number but lies beyond the largest float, about 3.4e38, so it stands
    // for values that stop being finite when stored. The pointer goes as deep as the fault: a bad
    // number inside a vector is named by its index, as in center/1, while a range error names the
    // whole field, as in size.
    const BadValue cases[] = {
        {"Rigidbody", R"({"mass": -5})", "mass: must be positive, got -5"},
        {"Rigidbody", R"({"mass": 0})", "mass: must be positive, got 0"},
        {"Rigidbody", R"({"mass": 1e39})", "mass: expected a finite number"},
        {"Rigidbody", R"({"drag": -0.5})", "drag: must not be negative, got -0.5"},
        {"BoxCollider", R"({"size": [1, -1, 1]})", "size: must not be negative, got [1,-1,1]"},
        {"BoxCollider", R"({"center": [0, 1e39, 0]})", "center/1: expected a finite number"},
        {"BoxCollider", R"({"bounciness": 1.5})", "bounciness: must lie between 0 and 1, got 1.5"},
        {"SphereCollider", R"({"radius": -0.5})", "radius: must not be negative, got -0.5"},
        {"CapsuleCollider", R"({"height": -2})", "height: must not be negative, got -2"},
        {"CapsuleCollider", R"({"direction": 3})", "direction: must be 0, 1 or 2, got 3"},
        {"MeshCollider", R"({"vertices": [[0, 0, 0], [1e39, 0, 0]]})",
         "vertices/1/0: expected a finite number"},
        {"FixedJoint", R"({"breakForce": -1})", "breakForce: must not be negative, got -1"},
        {"FixedJoint", R"({"massScale": 0})", "massScale: must be positive, got 0"},
        {"ConfigurableJoint", R"({"angularXDrive": {"positionSpring": -10}})",
         "angularXDrive/positionSpring: must not be negative, got -10"},
        {"CharacterJoint", R"({"lowTwistLimit": {"bounciness": 2}})",
         "lowTwistLimit/bounciness: must lie between 0 and 1, got 2"},
        {"ConfigurableJoint", R"({"targetRotation": [0, 0, 1e39]})",
         "targetRotation/2: expected a finite number"},
    };
    for (const BadValue& row : cases) {
        SCOPED_TRACE(std::string(row.type) + " " + row.fields);
        const std::vector<std::string> errors = LoadErrors(OneComponent(row.type, row.fields), scene);
        const std::string expected =
            std::string("Prefabs/Crate.json: /root/components/0/fields/") + row.error;
        // Comparing the whole list demands exactly one error, so a second message about the same
        // value fails the row as well.
        EXPECT_EQ(errors, std::vector<std::string>{expected});
    }
}

TEST_F(FieldCheckTest, ValuesOnTheBounds_Load) {
    // The other side of the limits above: zero is accepted where only negative values are refused,
    // bounciness may be exactly 1 and direction exactly 2. Mass has no zero case because it must
    // be positive, so a small value is used. A twist limit may be negative, since it is a signed
    // angle.
    const std::pair<const char*, const char*> cases[] = {
        {"Rigidbody", R"({"mass": 0.001, "drag": 0, "angularDrag": 0})"},
        {"BoxCollider", R"({"size": [1, 0, 1], "bounciness": 1, "friction": 0})"},
        {"CapsuleCollider", R"({"radius": 0, "direction": 2})"},
        {"FixedJoint", R"({"breakForce": 0, "breakTorque": 1e30})"},
        {"CharacterJoint", R"({"lowTwistLimit": {"limit": -30}, "swing1Limit": {"limit": 0}})"},
    };
    for (const auto& [type, fields] : cases) {
        SCOPED_TRACE(std::string(type) + " " + fields);
        EXPECT_EQ(LoadErrors(OneComponent(type, fields), scene), std::vector<std::string>{});
    }
}

TEST_F(FieldCheckTest, JointSettingsWithoutEffect_LoadWithAWarningNamingTheField) {
    // Has to exist before the load, as it is what collects the warnings checked below.
    LogCapture log;
    const std::string text = OneComponent("ConfigurableJoint", R"({"massScale": 2, "connectedMassScale": 1,
        "angularXDrive": {"positionSpring": 50, "maximumForce": 100},
        "linearLimit": {"limit": 1, "bounciness": 0.5, "contactDistance": 0.1}})");
    // Settings that have no effect are not errors: the prefab must still load, and the complaint
    // goes to the log only.
    EXPECT_EQ(LoadErrors(text, scene), std::vector<std::string>{});
    const std::string at = "Prefabs/Crate.json: /root/components/0/fields/";
    // The pointer leads to the field itself, through nested objects where needed, as in
    // angularXDrive/maximumForce, so the author of the data can find the value.
    EXPECT_TRUE(log.Has(LogType::Warning, at + "massScale: massScale is not simulated"));
    EXPECT_TRUE(log.Has(LogType::Warning, at + "angularXDrive/maximumForce: maximumForce is not simulated"));
    EXPECT_TRUE(log.Has(LogType::Warning, at + "linearLimit/bounciness: bounciness is not simulated"));
    EXPECT_TRUE(
        log.Has(LogType::Warning, at + "linearLimit/contactDistance: contactDistance is not simulated"));
    // A value that changes nothing ("connectedMassScale": 1) and the simulated settings load quietly.
    EXPECT_EQ(log.messages.size(), 4u);
}

} // namespace
