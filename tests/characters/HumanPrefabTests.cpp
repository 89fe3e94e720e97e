/*
 * Drives the human prefab through a hard physics hit and measures whether its joints hold. The
 * fixture registers the engine, framework, presentation, prop and character types before the test
 * loads the prefab, and lays a floor for it to land on. The test notes where each jointed part
 * sits on its parent, switches the figure to ragdoll, throws one part and then compares the
 * simulated bodies with the noted places frame by frame.
 */
#include "CharacterTestKit.h"

#include "characters/CharacterTypes.h"
#include "engine/app/EngineTypes.h"
#include "engine/data/Prefab.h"
#include "engine/data/Resources.h"
#include "framework/FrameworkTypes.h"
#include "presentation/PresentationTypes.h"
#include "props/PropTypes.h"

#include <cmath>
#include <vector>

namespace {

class HumanPrefabTest : public CharacterTest {
protected:
    void SetUp() override {
        CharacterTest::SetUp();
        engine::RegisterEngineTypes();
        Corvane::RegisterFrameworkTypes();
        RegisterPresentationTypes();
        RegisterPropTypes();
        RegisterCharacterTypes();
        engine::Physics::SetGravity(engine::Vector3(0, -9.81f, 0));
        auto* floor = engine::GameObject::Create("Floor");
        floor->transform()->SetPosition(engine::Vector3(0, -0.5f, 0));
        // The box is 1 high and centred at -0.5, so its top lies at y = 0; it reaches 20 units
        // from the origin along x and z.
        floor->AddComponent<engine::BoxCollider>()->SetSize(engine::Vector3(40, 1, 40));
    }

    struct Link {
        engine::Transform* child;
        engine::Transform* parent;
        // The child's pivot in the parent's space when posed.
        engine::Vector3 pivotInParent;
    };
};

} // namespace

// Struck hard with unbreakable joints, the real human stays in one piece: no pivot drifts from its
// place on the parent part, and it comes to rest instead of jittering.
TEST_F(HumanPrefabTest, Human_StruckHard_HoldsTogetherAndSettles) {
    auto prefab = engine::Resources::Load<engine::Prefab>("Prefabs/Characters/Human");
    ASSERT_NE(prefab, nullptr);
    engine::GameObject* human = prefab->Instantiate(nullptr);
    auto* character = human->GetComponent<FragileRagdoll>();
    ASSERT_NE(character, nullptr);
    character->maxBreakForce = INFINITY;
    character->maxBreakTorque = INFINITY;
    engine::PhysicsWorld::Get(&scene)->FlushPending();
    Frames(2);
    ASSERT_EQ(character->Parts().size(), 11u);

    // Must be filled before ToRagdoll, while the parts still stand in their pose: these offsets
    // are what the stretch is measured against later.
    std::vector<Link> links;
    for (const auto& part : character->Parts())
        if (engine::Joint* joint = part.Joint.Get()) {
            engine::Transform* parent = joint->ConnectedBody()->transform();
            links.push_back({part.Body->transform(), parent,
                             parent->InverseTransformPoint(part.Body->transform()->Position())});
        }
    // One part has no joint and is the root of the figure; 11 parts joined as a tree need 10
    // joints.
    ASSERT_EQ(links.size(), 10u);

    character->ToRagdoll(false);
    Frames(2);
    // A chain strike: one part knocked away fast, the rest dragged along by the joints.
    for (const auto& part : character->Parts())
        if (part.Body->gameObject()->Name() == "Spine")
            part.Body->AddForce(engine::Vector3(14, 8, 6), engine::ForceMode::VelocityChange);

    float worstStretch = 0;
    for (int frame = 0; frame < 240; ++frame) {
        Frames(1);
        for (const Link& link : links) {
            // The simulated poses: the transforms show interpolated ones.
            const engine::Rigidbody* child = link.child->GetComponent<engine::Rigidbody>();
            const engine::Rigidbody* parent = link.parent->GetComponent<engine::Rigidbody>();
            // Carries the noted pivot along with the parent and takes the child's distance from
            // it. With an unturned parent at (0, 1, 0), a pivot of (0, 0.5, 0) and the child at
            // (0, 1.53, 0), the stretch is 0.03.
            const float stretch = glm::length(child->Position() -
                                              (parent->Position() + parent->Rotation() * link.pivotInParent));
            // std::max would keep the old value when handed a NaN, so a broken simulation has to
            // be caught here.
            ASSERT_TRUE(std::isfinite(stretch));
            worstStretch = std::max(worstStretch, stretch);
        }
    }
    EXPECT_LT(worstStretch, 0.08f) << "a limb came loose from its parent";
    float fastest = 0;
    for (const auto& part : character->Parts())
        fastest = std::max(fastest, glm::length(part.Body->Velocity()));
    EXPECT_LT(fastest, 0.5f) << "still jittering after 4 s";
}
