/*
 * Takes a prefab from JSON text to a live instance and checks that the presentation components
 * arrive with their fields set. Registering the types comes first, then reading the text, building
 * the prefab and instantiating it. Plain values must survive the copy, and references written as
 * object names must end up at the instance's own children.
 */
#include "presentation/PresentationTypes.h"

#include "presentation/CameraSafeArea.h"
#include "presentation/GravityModifier.h"
#include "presentation/InstantInstantiator.h"
#include "presentation/ParticleEvent.h"
#include "presentation/RotationAutomator.h"
#include "presentation/Shaker.h"
#include "presentation/TriggerEvent.h"

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/data/Prefab.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

// References are given by child name, singly for the lamp and the target transform and as a list
// for the containers. The last two components have no fields entry, which covers creation from the
// type name alone.
const char* LEVEL_PIECE = R"({
  "kind": "prefab",
  "root": {
    "name": "Piece",
    "components": [
      {"type": "InstantInstantiator", "fields": {"template": "Lamp", "containers": ["SlotA", "SlotB"]}},
      {"type": "GravityModifier", "fields": {"gravityModifier": 0.5}},
      {"type": "Shaker", "fields": {"defaultShakeDuration": 0.2, "targetTransform": "SlotA"}},
      {"type": "CameraSafeArea", "fields": {"resolution": [720, 1280], "depth": 2}},
      {"type": "RotationAutomator", "fields": {"rotationSpeed": [0, 45, 0], "isLocal": false}},
      {"type": "ParticleEvent"},
      {"type": "TriggerEvent"}
    ],
    "children": [{"name": "Lamp"}, {"name": "SlotA"}, {"name": "SlotB"}]
  }
})";

TEST(PresentationTypesTest, LevelFileSetsTheFieldsAndInstancesKeepThem) {
    // Must run before the text is read, because the reader meets the components only as type
    // names.
    RegisterPresentationTypes();
    Time::Reset();
    Scene scene;
    std::vector<LoadError> errors;
    Prefab prefab(ReadPrefabText(LEVEL_PIECE, "piece.json", errors));
    // The streamed error text is evaluated only when the assertion fails, so the error list is not
    // indexed after a good read.
    ASSERT_NE(prefab.Root(), nullptr) << errors[0].Text();

    GameObject* copy = prefab.Instantiate();
    ASSERT_NE(copy, nullptr);
    auto* tool = copy->GetComponent<InstantInstantiator>();
    ASSERT_NE(tool, nullptr);
    // Compares with the child found under the copy: a reference still pointing into the prefab
    // would have the right name but be a different object.
    EXPECT_EQ(tool->template_.Get(), copy->transform()->Find("Lamp")->gameObject());
    // A fatal check, because the next line indexes the second element.
    ASSERT_EQ(tool->containers.size(), 2u);
    EXPECT_EQ(tool->containers[1].Get(), copy->transform()->Find("SlotB")->gameObject());
    ASSERT_NE(copy->GetComponent<GravityModifier>(), nullptr);
    EXPECT_FLOAT_EQ(copy->GetComponent<GravityModifier>()->gravityModifier, 0.5f);
    ASSERT_NE(copy->GetComponent<Shaker>(), nullptr);
    EXPECT_FLOAT_EQ(copy->GetComponent<Shaker>()->defaultShakeDuration, 0.2f);
    EXPECT_EQ(copy->GetComponent<Shaker>()->targetTransform.Get(), copy->transform()->Find("SlotA"));
    ASSERT_NE(copy->GetComponent<CameraSafeArea>(), nullptr);
    EXPECT_EQ(copy->GetComponent<CameraSafeArea>()->resolution, Vector2Int(720, 1280));
    ASSERT_NE(copy->GetComponent<RotationAutomator>(), nullptr);
    EXPECT_FALSE(copy->GetComponent<RotationAutomator>()->isLocal);
    EXPECT_NE(copy->GetComponent<ParticleEvent>(), nullptr);
    EXPECT_NE(copy->GetComponent<TriggerEvent>(), nullptr);
}

} // namespace
