// Shared fixture for the physics tests: a fresh scene with the project's physics settings and
// a recorder component that counts the callbacks it receives.
#pragma once

#include "engine/core/GameObject.h"
#include "engine/core/Layers.h"
#include "engine/core/Paths.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/SphereCollider.h"

#include <gtest/gtest.h>

#include <vector>

// Counts the callbacks and keeps the details of the latest enter. Counters are never reset, so a
// test reads totals since the component was added. Collision and trigger enters both write
// lastOther, so it names whichever came last.
struct Recorder : engine::Component {
    int enters = 0, stays = 0, exits = 0, triggerEnters = 0, triggerExits = 0;
    engine::Vector3 enterRelativeVelocity{0.0f};
    engine::Vector3 enterImpulse{0.0f};
    engine::Vector3 enterNormal{0.0f};
    engine::Collider* lastOther = nullptr;
    std::vector<float> breaks;

    void OnCollisionEnter(const engine::Collision& c) override {
        ++enters;
        enterRelativeVelocity = c.relativeVelocity;
        enterImpulse = c.impulse;
        // An enter without contacts leaves the normal of an earlier enter in place, while velocity
        // and impulse are overwritten.
        if (c.contactCount > 0) enterNormal = c.GetContact(0).normal;
        lastOther = c.collider;
    }
    void OnCollisionStay(const engine::Collision&) override { ++stays; }
    void OnCollisionExit(const engine::Collision&) override { ++exits; }
    void OnTriggerEnter(engine::Collider* other) override {
        ++triggerEnters;
        lastOther = other;
    }
    void OnTriggerExit(engine::Collider*) override { ++triggerExits; }
    void OnJointBreak(float force) override { breaks.push_back(force); }
};

class PhysicsTest : public ::testing::Test {
protected:
    // The assets directory has to be set before LoadSettings. Settings are reset first so that
    // nothing from an earlier test survives the load. A failed load ends SetUp with a fatal
    // failure, and the test body is then not run.
    void SetUp() override {
        engine::Time::Reset();
        engine::Paths::SetAssetsDir(CHAINSLASH_SOURCE_DIR "/assets");
        engine::Physics::ResetSettings();
        ASSERT_TRUE(engine::Physics::LoadSettings());
    }
    // Physics settings are static, so a test that changes them would otherwise pass them on to the
    // next one.
    void TearDown() override { engine::Physics::ResetSettings(); }

    // Frames of one fixed step each.
    void Steps(int count) {
        for (int i = 0; i < count; ++i) scene.Step(engine::Time::fixedDeltaTime());
    }

    engine::GameObject* Ground(float top = 0.0f) {
        auto* go = engine::GameObject::Create("Ground");
        go->SetLayer(engine::Layers::NameToLayer("Ground"));
        // The box is 1 high, so its centre sits half a unit below the wanted surface: top 2 gives
        // centre 1.5.
        go->transform()->SetPosition({0, top - 0.5f, 0});
        go->AddComponent<engine::BoxCollider>()->SetSize({40, 1, 40});
        return go;
    }

    // The size is the full edge length: a box of size 1 at y = 3 has its top at 3.5.
    engine::Rigidbody* Box(const engine::Vector3& position, float size = 1.0f) {
        auto* go = engine::GameObject::Create("Box");
        go->transform()->SetPosition(position);
        go->AddComponent<engine::BoxCollider>()->SetSize({size, size, size});
        return go->AddComponent<engine::Rigidbody>();
    }

    engine::Rigidbody* Ball(const engine::Vector3& position, float radius) {
        auto* go = engine::GameObject::Create("Ball");
        go->transform()->SetPosition(position);
        go->AddComponent<engine::SphereCollider>()->SetRadius(radius);
        return go->AddComponent<engine::Rigidbody>();
    }

    // As a member it is built before SetUp and destroyed after TearDown, so the helpers can create
    // objects at any point of a test.
    engine::Scene scene;
};
