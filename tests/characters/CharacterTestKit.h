// Shared fixture for the character tests: a scene with the project's physics layers and the
// routine host, and a small ragdoll (pelvis, spine, head, upper and lower arm) posed by an animator.
#pragma once

#include "characters/AnimationPlayer.h"
#include "characters/FragileRagdoll.h"
#include "characters/HeadActor.h"
#include "characters/JointRelationships.h"
#include "engine/anim/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/core/Paths.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CharacterJoint.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "framework/CoroutioneManager.h"
#include "framework/EventEmitter.h"

#include <gtest/gtest.h>

// A test builds its objects, sets their fields, runs Frames so they start, and then acts on them.
// Physics settings, the event emitter and the clip path source are shared by the whole process, so
// SetUp and TearDown both put them in a known state.
class CharacterTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Time::Reset();
        engine::Paths::SetAssetsDir(CHAINSLASH_SOURCE_DIR "/assets");
        engine::Physics::ResetSettings();
        ASSERT_TRUE(engine::Physics::LoadSettings());
        // Set after the settings load, so bodies float whatever the project's gravity is; tests
        // that need weight set it again themselves.
        engine::Physics::SetGravity(engine::Vector3(0.0f));
        Corvane::EventEmitter::Singleton().Clear();
        // Each clip name leads to the same idle clip, so these tests do not depend on the
        // animation list.
        AnimationPlayer::SetPathSource(
            [](Corvane::AnimationsList) { return std::string("Animations/Characters/Idle1"); });
        engine::GameObject::Create("Routines")->AddComponent<Corvane::CoroutioneManager>();
    }
    // The scene is a member and is destroyed only after this runs, so its objects are still alive
    // while the shared state is cleared.
    void TearDown() override {
        AnimationPlayer::SetPathSource({});
        Corvane::EventEmitter::Singleton().Clear();
        engine::Physics::ResetSettings();
    }

    void Frames(int count, float dt = 1.0f / 60.0f) {
        for (int i = 0; i < count; ++i) scene.Step(dt);
    }

    // Needs `container` to be set. The position is in world space, and a null parent makes a root
    // part without a joint. Each part gets its own material, so a change to one cannot show up on
    // another by sharing.
    engine::Rigidbody* Part(const char* name, engine::Vector3 position, engine::Rigidbody* parent) {
        auto* go = engine::GameObject::Create(name, container->transform());
        go->transform()->SetPosition(position);
        go->AddComponent<engine::BoxCollider>()->SetSize(engine::Vector3(0.3f));
        auto* body = go->AddComponent<engine::Rigidbody>();
        if (parent) go->AddComponent<engine::CharacterJoint>()->SetConnectedBody(parent);
        auto* renderer = go->AddComponent<engine::MeshRenderer>();
        auto material = engine::Material::Create("Lit");
        // In HSV this is saturation (1 - 0.25) / 1 = 0.75 and value 1, the figures the death fade
        // test multiplies.
        material->SetColor("_BaseColor", engine::Color(1.0f, 0.5f, 0.25f, 1.0f));
        renderer->SetSharedMaterial(material);
        go->AddComponent<JointRelationships>()->renderers.emplace_back(renderer);
        return body;
    }

    // Set fields on `ragdoll` before the first frame, which builds the parts.
    FragileRagdoll* MakeRagdoll(int maxHP = -1) {
        // A second call overwrites the part pointers, so a test that makes several ragdolls
        // destroys the old one first.
        auto* root = engine::GameObject::Create("Human");
        root->transform()->SetPosition(engine::Vector3(0, 5, 0));
        container = engine::GameObject::Create("Joints", root->transform());
        pelvis = Part("Pelvis", {0, 5, 0}, nullptr);
        spine = Part("Spine", {0, 5.4f, 0}, pelvis);
        head = Part("Head", {0, 5.8f, 0}, spine);
        arm = Part("Arm", {0.4f, 5.4f, 0}, spine);
        forearm = Part("Forearm", {0.8f, 5.4f, 0}, arm);

        animator = root->AddComponent<engine::Animator>();
        player = root->AddComponent<AnimationPlayer>();
        player->animator.Reset(animator);
        headActor = head->gameObject()->AddComponent<HeadActor>();
        headActor->headTransform.Reset(head->transform());

        ragdoll = root->AddComponent<FragileRagdoll>();
        ragdoll->jointContainer.Reset(container);
        ragdoll->animationPlayer.Reset(player);
        ragdoll->headActor.Reset(headActor);
        // The head is the only important part: losing it kills, while losing an arm only marks the
        // body broken.
        ragdoll->importantParts.emplace_back(head->gameObject());
        ragdoll->maxHP = maxHP;
        // The count carries over from one ragdoll to the next within a test; a loop that checks it
        // has to zero it.
        ragdoll->OnComplete().AddListener([this] { ++completions; });
        engine::PhysicsWorld::Get(&scene)->FlushPending();
        return ragdoll;
    }

    static engine::Joint* JointOf(engine::Rigidbody* body) { return body->GetComponent<engine::Joint>(); }
    // A break is asked for by setting the joint's break force to 0. Read this before the next
    // physics step, because once the joint is gone it returns false again.
    static bool BreakAsked(engine::Rigidbody* body) {
        return JointOf(body) && JointOf(body)->BreakForce() == 0;
    }
    // Calls the ragdoll directly instead of going through a collision, so its effect can be read
    // without running a frame.
    void Hit(engine::Rigidbody* body, float damage, bool burn = false) {
        DamageSource::Attribute attribute;
        attribute.IsBurn = burn;
        ragdoll->ReceiveAttack(body, damage, attribute, nullptr, std::nullopt);
    }

    engine::Scene scene;
    // The scene owns what these point to. They are not cleared when a test destroys the ragdoll.
    engine::GameObject* container = nullptr;
    engine::Rigidbody *pelvis = nullptr, *spine = nullptr, *head = nullptr, *arm = nullptr,
                      *forearm = nullptr;
    engine::Animator* animator = nullptr;
    AnimationPlayer* player = nullptr;
    HeadActor* headActor = nullptr;
    FragileRagdoll* ragdoll = nullptr;
    int completions = 0;
};
