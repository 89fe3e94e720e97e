// Every engine component and asset kind read from data: one prefab naming them all, and bad values
// refused with the file and the JSON pointer.
#include "engine/anim/Animation.h"
#include "engine/anim/Animator.h"
#include "engine/anim/PlayableDirector.h"
#include "engine/app/EngineTypes.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/core/Layers.h"
#include "engine/core/LogCapture.h"
#include "engine/core/Paths.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/data/Prefab.h"
#include "engine/data/Resources.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/CharacterJoint.h"
#include "engine/physics/ConfigurableJoint.h"
#include "engine/physics/FixedJoint.h"
#include "engine/physics/HingeJoint.h"
#include "engine/physics/MeshCollider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/SphereCollider.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderTypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace engine;

namespace {

// Every test here starts from the real assets folder, freshly loaded physics settings and an empty
// asset cache. This state is global, so it is put back afterwards and no test sees what another
// loaded or changed.
class EngineTypesTest : public ::testing::Test {
protected:
    void SetUp() override {
        Time::Reset();
        // The folder is chosen before anything is loaded, because asset paths such as
        // "Tests/EngineTypes" are resolved against it.
        Paths::SetAssetsDir(CHAINSLASH_SOURCE_DIR "/assets");
        Physics::ResetSettings();
        ASSERT_TRUE(Physics::LoadSettings());
        RegisterEngineTypes();
        // Clearing the cache makes each test read its assets again and not receive an object an
        // earlier test may have changed.
        Resources::UnloadAll();
    }
    void TearDown() override {
        Resources::UnloadAll();
        Physics::ResetSettings();
        Paths::SetAssetsDir("");
    }

    // Finds a descendant by path. A missing one is reported with its path and returned as null;
    // the fatal form of the check cannot be used in a function that returns a value. Callers that
    // use the result at once therefore depend on the prefab having that child.
    GameObject* Child(GameObject* root, const char* path) {
        Transform* t = root->transform()->Find(path);
        EXPECT_NE(t, nullptr) << path;
        return t ? t->gameObject() : nullptr;
    }

    Scene scene;
};

// Loads one prefab, checks the values of each object in turn, then steps the scene to show that
// the loaded physics parts work together. Pointers are checked with fatal assertions where several
// later lines depend on them.
TEST_F(EngineTypesTest, PrefabNamingEveryEngineType_LoadsItsValuesAndSimulates) {
    LogCapture log;
    auto prefab = Resources::Load<Prefab>("Tests/EngineTypes");
    // When loading fails, the first captured message is shown, since the null result alone gives
    // no reason.
    ASSERT_TRUE(prefab) << (log.messages.empty() ? "" : log.messages[0].text);
    GameObject* root = prefab->Instantiate(nullptr);
    ASSERT_NE(root, nullptr);

    auto* camera = Child(root, "Main Camera")->GetComponent<Camera>();
    ASSERT_NE(camera, nullptr);
    EXPECT_FLOAT_EQ(camera->fieldOfView(), 40);
    EXPECT_FLOAT_EQ(camera->nearClipPlane, 0.5f);
    EXPECT_EQ(camera->clearFlags, CameraClearFlags::SolidColor);
    // The hexadecimal 99 is 153, and 153 / 255 = 0.6, so colour bytes become fractions of one.
    EXPECT_NEAR(camera->backgroundColor.b, 0x99 / 255.0f, 1e-4f);
    EXPECT_NE(Child(root, "Main Camera")->GetComponent<AudioListener>(), nullptr);

    auto* light = Child(root, "Sun")->GetComponent<Light>();
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->shadows, LightShadows::Hard);
    EXPECT_FLOAT_EQ(light->intensity, 1.2f);

    GameObject* ground = Child(root, "Ground");
    auto* box = ground->GetComponent<BoxCollider>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->size, Vector3(20, 1, 20));
    EXPECT_FLOAT_EQ(box->friction, 0.8f);
    const auto& cube = ground->GetComponent<MeshFilter>()->sharedMesh();
    ASSERT_TRUE(cube);
    EXPECT_EQ(cube->Path(), "Builtin/Cube");
    // Six faces with four corners each make 24. Corners are not shared between faces, because each
    // face needs its own normal.
    EXPECT_EQ(cube->vertexCount(), 24u);
    auto* groundRenderer = ground->GetComponent<MeshRenderer>();
    // The list must hold an entry before the single-material getter below is used on it.
    ASSERT_EQ(groundRenderer->sharedMaterials().size(), 1u);
    std::shared_ptr<Material> red = groundRenderer->sharedMaterial();
    ASSERT_TRUE(red);
    // A loaded asset keeps the path it was requested by, without folder root or file extension.
    EXPECT_EQ(red->Path(), "Tests/Materials/Red");
    EXPECT_EQ(red->shader()->Name(), "Lit");
    EXPECT_EQ(red->color(), Color(1, 0, 0, 1));
    EXPECT_FLOAT_EQ(red->GetFloat("_Smoothness"), 0.5f);
    EXPECT_EQ(groundRenderer->shadowCastingMode, ShadowCastingMode::Off);

    GameObject* ball = Child(root, "Ball");
    EXPECT_EQ(ball->Layer(), Layers::NameToLayer("Chain"));
    // An unknown layer name gives -1. Without this check, the comparison above would pass if both
    // sides were -1.
    EXPECT_NE(Layers::NameToLayer("Chain"), -1);
    auto* body = ball->GetComponent<Rigidbody>();
    ASSERT_NE(body, nullptr);
    EXPECT_FLOAT_EQ(body->mass, 2);
    EXPECT_EQ(body->collisionDetectionMode, CollisionDetectionMode::Continuous);
    EXPECT_FLOAT_EQ(ball->GetComponent<SphereCollider>()->radius, 0.5f);
    // One cached material, shared by both renderers until one asks for its own instance.
    EXPECT_EQ(ball->GetComponent<MeshRenderer>()->sharedMaterial(), red);
    EXPECT_EQ(ball->GetComponent<MeshFilter>()->sharedMesh()->Path(), "Builtin/Sphere");
    auto* source = ball->GetComponent<AudioSource>();
    ASSERT_NE(source, nullptr);
    // The clip is read three times below, so a missing one ends the test here.
    ASSERT_TRUE(source->Clip());
    EXPECT_EQ(source->Clip()->Name(), "ChainImpact");
    EXPECT_GT(source->Clip()->Length(), 0.0f);
    EXPECT_FLOAT_EQ(source->Volume(), 0.5f);
    EXPECT_TRUE(source->Loop());

    GameObject* door = Child(root, "Door");
    auto* hinge = door->GetComponent<HingeJoint>();
    ASSERT_NE(hinge, nullptr);
    // The copy's joint holds the copy's frame, not the template's.
    EXPECT_EQ(hinge->ConnectedBody(), Child(root, "Frame")->GetComponent<Rigidbody>());
    EXPECT_TRUE(hinge->useLimits);
    // Limits are a nested record in the data, so both ends are checked separately.
    EXPECT_FLOAT_EQ(hinge->limits.min, -90);
    EXPECT_FLOAT_EQ(hinge->limits.max, 45);
    EXPECT_FLOAT_EQ(hinge->breakForce, 500);
    EXPECT_EQ(hinge->axis, Vector3(0, 1, 0));

    GameObject* limb = Child(root, "Limb");
    EXPECT_EQ(limb->GetComponent<CapsuleCollider>()->direction, 0);
    EXPECT_FLOAT_EQ(limb->GetComponent<CharacterJoint>()->lowTwistLimit.limit, -30);
    auto* configurable = limb->GetComponent<ConfigurableJoint>();
    // One axis is limited and another locked, which shows that the motions are not all given the
    // same value.
    EXPECT_EQ(configurable->angularXMotion, JointMotion::Limited);
    EXPECT_EQ(configurable->xMotion, JointMotion::Locked);
    EXPECT_FLOAT_EQ(configurable->angularXDrive.positionSpring, 100);
    EXPECT_EQ(Child(root, "Rock")->GetComponent<MeshCollider>()->vertices.size(), 4u);
    EXPECT_NE(Child(root, "Rock")->GetComponent<FixedJoint>(), nullptr);

    GameObject* hero = Child(root, "Hero");
    EXPECT_NE(hero->GetComponent<Animator>(), nullptr);
    auto* animation = hero->GetComponent<Animation>();
    ASSERT_TRUE(animation->clip);
    // The length comes from the clip file, so this also shows that the reference was resolved to a
    // loaded asset.
    EXPECT_FLOAT_EQ(animation->clip->Length(), 1.2f);
    EXPECT_FALSE(animation->playAutomatically);
    auto* director = hero->GetComponent<PlayableDirector>();
    ASSERT_TRUE(director->playableAsset);
    EXPECT_EQ(director->playableAsset->tracks.size(), 4u);
    EXPECT_DOUBLE_EQ(director->Duration(), 1.5);
    EXPECT_FALSE(director->playOnAwake);
    EXPECT_EQ(director->extrapolationMode, DirectorWrapMode::Hold);

    // The loaded bodies simulate: the ball lands on the ground, the hinged door holds.
    for (int i = 0; i < 100; ++i) scene.Step(Time::fixedDeltaTime());
    // The ball's radius is 0.5, so resting on ground whose top is at y = 0 puts its centre at 0.5.
    // The margin allows for a little sinking or settling at the contact.
    EXPECT_NEAR(ball->transform()->Position().y, 0.5f, 0.05f);
    // The joint is still on the door after 100 steps, and the door's height has stayed within a
    // centimetre of 1.
    EXPECT_NE(door->GetComponent<HingeJoint>(), nullptr);
    EXPECT_NEAR(door->transform()->Position().y, 1.0f, 0.01f);
    // Runs last so that it covers loading, instantiating and simulating alike: an error logged at
    // any of those stages fails the test with its text.
    for (const auto& m : log.messages) EXPECT_NE(m.type, LogType::Error) << m.text;
}

TEST_F(EngineTypesTest, MeshFiles_BuildTrianglesAndBuiltInShapes) {
    std::vector<LoadError> errors;
    // A flat unit square in the xz plane, split into two triangles that are separate submeshes
    // sharing the same four vertices.
    auto tile =
        ReadMesh(Json::parse(R"({"vertices": [[-0.5, 0, -0.5], [0.5, 0, -0.5], [0.5, 0, 0.5], [-0.5, 0, 0.5]],
        "subMeshes": [[0, 2, 1], [0, 3, 2]], "colors": ["#FF0000", "#FF0000", "#FF0000", "#FF0000"]})"),
                 "tile.json", errors);
    ASSERT_TRUE(tile) << (errors.empty() ? "" : errors[0].Text());
    EXPECT_EQ(tile->subMeshCount(), 2);
    // The indices come back as written. They are positions in the shared vertex list, not
    // renumbered for each submesh.
    EXPECT_EQ(tile->GetTriangles(1), (std::vector<uint32_t>{0, 3, 2}));
    EXPECT_EQ(tile->colors()[3], Color32(255, 0, 0, 255));
    // No normals given: computed from the winding, facing up like the built-in plane.
    ASSERT_EQ(tile->normals().size(), 4u);
    // For triangle 0, 2, 1 the edges from vertex 0 are (1, 0, 1) and (1, 0, 0). Their cross
    // product is (0, 1, 0), so this winding faces up; swapping two indices would turn it down.
    EXPECT_NEAR(tile->normals()[0].y, 1.0f, 1e-5f);

    auto capsule =
        ReadMesh(Json::parse(R"({"builtin": "Capsule", "radius": 0.25, "height": 3})"), "c.json", errors);
    ASSERT_TRUE(capsule);
    // The height of 3 includes the round caps, and the width is twice the radius, 0.5.
    EXPECT_NEAR(capsule->bounds().Size().y, 3.0f, 1e-4f);
    EXPECT_NEAR(capsule->bounds().Size().x, 0.5f, 1e-4f);
    // Checked before the vertices are examined: an index equal to the count would already be one
    // past the end.
    for (uint32_t index : capsule->GetTriangles()) ASSERT_LT(index, capsule->vertexCount());
    // Every normal points away from the capsule's axis segment.
    for (size_t i = 0; i < capsule->vertexCount(); ++i) {
        Vector3 p = capsule->vertices()[i];
        // The axis segment ends one radius short of each tip: 3 / 2 - 0.25 = 1.25. Clamping y
        // gives the nearest point on it, so a tip at y = 1.5 maps to 1.25 and lies exactly 0.25
        // away.
        Vector3 axis(0.0f, std::clamp(p.y, -1.25f, 1.25f), 0.0f);
        EXPECT_NEAR(glm::length(p - axis), 0.25f, 1e-4f) << i;
        // A positive dot product shows only that the normal points outward. It does not check that
        // the normal has unit length.
        EXPECT_GT(glm::dot(capsule->normals()[i], p - axis), 0.0f) << i;
    }
    // Both reads append to the same list, so this covers the tile and the capsule together.
    EXPECT_TRUE(errors.empty());
}

// One piece of bad input with the error it must produce. The members point at string literals,
// which live as long as the program, so nothing here needs freeing.
struct BadValue {
    const char* what;
    // "prefab": a component {type, fields} on the root; "material" / "mesh": a whole file.
    const char* kind;
    const char* json;
    // Text of the expected error, from the JSON pointer on.
    const char* error;
};

// Runs each bad value through the reader for its kind. A reader must return null and also record
// an error that starts with the file name and the place in the JSON, so someone editing data can
// find the mistake.
TEST_F(EngineTypesTest, BadValues_AreRefusedNamingFileAndPointer) {
    // Each prefab case is the only component on the root, which is why the pointers begin with
    // /root/components/0. Nested data extends the pointer: a bad entry in a materials list ends in
    // its index, and a bad limit ends in its field name.
    const BadValue cases[] = {
        {"mass as text", "prefab", R"({"type": "Rigidbody", "fields": {"mass": "heavy"}})",
         "/root/components/0/fields/mass: expected a number"},
        {"unknown field", "prefab", R"({"type": "Rigidbody", "fields": {"weight": 2}})",
         "/root/components/0/fields/weight: Rigidbody has no field 'weight'"},
        {"unknown enum member", "prefab", R"({"type": "Light", "fields": {"shadows": "Blurry"}})",
         "/root/components/0/fields/shadows: unknown member 'Blurry' of LightShadows"},
        {"joint body that is not there", "prefab",
         R"({"type": "HingeJoint", "fields": {"connectedBody": "Nowhere"}})",
         "/root/components/0/fields/connectedBody: no object at path 'Nowhere'"},
        {"limit record with text", "prefab",
         R"({"type": "HingeJoint", "fields": {"limits": {"min": "low"}}})",
         "/root/components/0/fields/limits/min: expected a number"},
        {"missing built-in mesh", "prefab", R"({"type": "MeshFilter", "fields": {"mesh": "Builtin/Cone"}})",
         "/root/components/0/fields/mesh: cannot load"},
        {"missing material", "prefab",
         R"({"type": "MeshRenderer", "fields": {"materials": ["Materials/Nope"]}})",
         "/root/components/0/fields/materials/0: cannot load"},
        {"missing clip", "prefab", R"({"type": "AudioSource", "fields": {"clip": "Sounds/Nope"}})",
         "/root/components/0/fields/clip: cannot load"},
        {"timeline that is a sound", "prefab",
         R"({"type": "PlayableDirector", "fields": {"playableAsset": "Sounds/ChainImpact"}})",
         "/root/components/0/fields/playableAsset: cannot load"},
        {"unknown shader", "material", R"({"shader": "Glossy"})", "/shader: unknown shader 'Glossy'"},
        {"property the shader lacks", "material",
         R"({"shader": "Lit", "properties": {"_BaseColour": [1, 0, 0]}})",
         "/properties/_BaseColour: shader Lit has no property _BaseColour"},
        {"float property as text", "material", R"({"shader": "Lit", "properties": {"_Smoothness": "high"}})",
         "/properties/_Smoothness: expected a number"},
        {"unknown material key", "material", R"({"shader": "Lit", "colour": [1, 0, 0]})",
         "/colour: unknown key"},
        {"unknown built-in shape", "mesh", R"({"builtin": "Cone"})",
         "/builtin: unknown built-in mesh 'Cone'"},
        {"index past the vertices", "mesh",
         R"({"vertices": [[0, 0, 0], [1, 0, 0], [0, 1, 0]], "triangles": [0, 1, 3]})",
         "/triangles: index 3 is past the 3 vertices"},
        {"normals that do not match", "mesh",
         R"({"vertices": [[0, 0, 0], [1, 0, 0], [0, 1, 0]], "normals": [[0, 0, 1]], "triangles": [0, 1, 2]})",
         "/normals: has 1 entries for 3 vertices"},
    };
    LogCapture log;
    for (const BadValue& c : cases) {
        // Adds the case's description to any failure in this pass of the loop, which would
        // otherwise not tell which entry failed.
        SCOPED_TRACE(c.what);
        // A new list for each case, so the first error read below cannot be left over from the
        // previous one.
        std::vector<LoadError> errors;
        // Copied into a string so that the comparisons below look at the text and not at pointer
        // values.
        const std::string kind = c.kind;
        if (kind == "prefab") {
            // The component text goes inside a minimal prefab. The closing characters end the
            // component list, the root object and the file object, in that order.
            std::string text =
                std::string(R"({"kind": "prefab", "root": {"name": "Bad", "components": [)") + c.json + "]}}";
            // The name passed in is only used to label errors here; the text itself comes from
            // memory.
            EXPECT_EQ(ReadPrefabText(text, "assets/Tests/Bad.json", errors), nullptr);
        } else if (kind == "material") {
            EXPECT_EQ(ReadMaterial(Json::parse(c.json), "assets/Tests/Bad.json", errors), nullptr);
        } else {
            EXPECT_EQ(ReadMesh(Json::parse(c.json), "assets/Tests/Bad.json", errors), nullptr);
        }
        // The list is indexed below, so an empty one has to end the test first.
        ASSERT_FALSE(errors.empty());
        const std::string expected = std::string("assets/Tests/Bad.json: ") + c.error;
        // Only the beginning is compared, so an entry ending in "cannot load" accepts any further
        // detail after it. If the actual text is shorter than expected, substr returns what there
        // is and the comparison fails normally.
        EXPECT_EQ(errors[0].Text().substr(0, expected.size()), expected) << errors[0].Text();
    }
}

} // namespace
