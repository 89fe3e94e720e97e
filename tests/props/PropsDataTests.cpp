/*
 * Loads a vase with its children from prefab text and checks the live objects that come out. The
 * types are registered first, because the text refers to them by name only. After one frame the
 * test reads back plain values, an enum, a nested struct and a reference to a child, then sends a
 * contact through the event wired in the text to see that it ends in a sound.
 */
#include "PropsTestKit.h"

#include "engine/data/DataTypes.h"
#include "engine/data/Prefab.h"
#include "engine/render/ParticleSystem.h"
#include "presentation/CollisionEvent.h"
#include "presentation/PresentationTypes.h"
#include "props/CrushObject.h"
#include "props/ObjectMaterial.h"
#include "props/PropTypes.h"

#include <string>
#include <vector>

TEST_F(PropsTest, LevelData_PlacesAndWiresProps) {
    engine::RegisterDataTypes();
    engine::ParticleSystem::RegisterTypes();
    RegisterPresentationTypes();
    RegisterPropTypes();
    const char* text = R"({"kind": "prefab", "root": {"name": "Vase",
      "components": [
        {"type": "ObjectMaterial", "fields": {"type": "Glass", "groupId": 3}},
        {"type": "ObjectSoundSource", "fields": {"objectMaterial": ""}},
        {"type": "CollisionEvent", "fields": {"enterEvent": [
            {"object": "", "component": "ObjectSoundSource", "method": "HandleCollisionEnter"}]}},
        {"type": "CrushObject", "fields": {"hitCountHP": 2, "calcHitCount": true, "breakEffect": "Break",
            "damageSmoke": ["Smoke"], "cooldownTime": 0.5}}],
      "children": [
        {"name": "Break", "active": false, "components": [{"type": "ParticleSystem"}]},
        {"name": "Smoke", "active": false, "components": [{"type": "ParticleSystem"}]},
        {"name": "Link", "components": [{"type": "DamageSource",
            "fields": {"formulaType": "B", "attack": 2, "attribute": {"IsBurn": true}}}]}]}})";
    std::vector<engine::LoadError> errors;
    engine::Prefab prefab(engine::ReadPrefabText(text, "vase.json", errors));
    // Stops here if the text could not be read, showing the first load error if there is one.
    ASSERT_NE(prefab.Root(), nullptr) << (errors.empty() ? "" : errors[0].Text());
    engine::GameObject* vase = prefab.Instantiate();
    Frames(1);

    auto* crush = vase->GetComponent<CrushObject>();
    EXPECT_FLOAT_EQ(crush->cooldownTime, 0.5f);
    EXPECT_EQ(crush->RemainHitCountHP(), 2);
    // The name in the text must lead to the child of this very instance, so the comparison goes
    // through the vase's own transform.
    EXPECT_EQ(crush->damageSmoke.at(0)->gameObject(), vase->transform()->Find("Smoke")->gameObject());
    auto* source = vase->transform()->Find("Link")->gameObject()->GetComponent<DamageSource>();
    EXPECT_EQ(source->formulaType, DamageSource::FormulaType::B);
    EXPECT_FLOAT_EQ(source->attack, 2.0f);
    EXPECT_TRUE(source->attribute.IsBurn);

    std::vector<std::string> played;
    // Installed after the first frame, so only the contact below can add a name.
    ObjectSoundSource::SetSoundOutput(
        [&](const engine::Vector3&, const std::string& name, float, float, bool, bool) {
            played.push_back(name);
            return 0;
        });
    auto* floor = engine::GameObject::Create("Floor");
    // Only CollisionEvent is called; the sound source hears of the contact through the enterEvent
    // entry, which names its handler as text.
    vase->GetComponent<CollisionEvent>()->OnCollisionEnter(FakeCollision(floor, {0, -10, 0}, {0, 0, 0}));
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0], "Lab/Break");
}
