// Shared fixture for the props tests: a scene with the project's physics layers, bodies to hit,
// a receiver that records what it was given, and collision records built by hand.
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
#include "framework/EventEmitter.h"
#include "props/DamageSource.h"
#include "props/ObjectSoundSource.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

// Being a component as well as a receiver, it can be attacked directly or stand in wherever a prop
// holds a component handle, as the debris characters do. Hits are kept in the order they came.
struct AttackRecorder : engine::Component, IReceiveAttack {
    struct Received {
        // Not owned, so it can be read only while the body still exists.
        engine::Rigidbody* rigidbody;
        float damage;
        DamageSource::Attribute attribute;
        engine::Collider* hitCollider;
        std::optional<engine::Vector3> hitPosition;
    };
    void ReceiveAttack(engine::Rigidbody* rigidbody, float damage, const DamageSource::Attribute& attribute,
                       engine::Collider* hitCollider, std::optional<engine::Vector3> hitPosition) override {
        received.push_back({rigidbody, damage, attribute, hitCollider, hitPosition});
    }
    std::vector<Received> received;
};

// A collision as the other side reports it; the record points into this object, so keep it alive.
struct FakeCollision {
    engine::ContactPoint contact;
    engine::Collision collision;

    FakeCollision(engine::Rigidbody* otherBody, engine::Collider* otherCollider,
                  engine::Vector3 relativeVelocity, engine::Vector3 point = engine::Vector3(0.0f),
                  engine::Vector3 impulse = engine::Vector3(0.0f)) {
        contact.point = point;
        contact.otherCollider = otherCollider;
        collision.collider = otherCollider;
        collision.rigidbody = otherBody;
        // The body's object wins over the collider's, which matters when the collider sits on a
        // child. With neither there is no object.
        collision.gameObject = otherBody       ? otherBody->gameObject()
                               : otherCollider ? otherCollider->gameObject()
                                               : nullptr;
        collision.relativeVelocity = relativeVelocity;
        collision.impulse = impulse;
        // Points at the member of this same object; a copied FakeCollision would still point at
        // the contact of the one it was copied from.
        collision.contacts = &contact;
        collision.contactCount = 1;
    }
    // From a plain object with neither body nor collider (layer and material tests).
    FakeCollision(engine::GameObject* other, engine::Vector3 relativeVelocity, engine::Vector3 point)
        : FakeCollision(nullptr, nullptr, relativeVelocity, point) {
        // Set after the delegated constructor, which left it null for want of a body and a
        // collider.
        collision.gameObject = other;
    }
    // Lets a temporary be passed straight to a handler; it lives until that call has returned.
    operator const engine::Collision&() const { return collision; }
};

class PropsTest : public ::testing::Test {
protected:
    // The order counts: the assets folder is set before the settings are loaded, and gravity is
    // zeroed after, so that loading cannot bring it back. If loading fails, the test body does not
    // run.
    void SetUp() override {
        engine::Time::Reset();
        engine::Paths::SetAssetsDir(CHAINSLASH_SOURCE_DIR "/assets");
        engine::Physics::ResetSettings();
        ASSERT_TRUE(engine::Physics::LoadSettings());
        engine::Physics::SetGravity(engine::Vector3(0.0f));
        Corvane::EventEmitter::Singleton().Clear();
    }
    // These are shared by the whole process and would otherwise leak into the next test. A sound
    // output usually writes to the test's locals, which are gone by now.
    void TearDown() override {
        ObjectSoundSource::SetSoundOutput({});
        Corvane::EventEmitter::Singleton().Clear();
        engine::Physics::ResetSettings();
    }

    void Frames(int count, float dt = 1.0f / 60.0f) {
        for (int i = 0; i < count; ++i) scene.Step(dt);
    }
    // Frames until `seconds` of game time have passed.
    void Seconds(float seconds) {
        // Time is checked before each step, so the wait ends at or just past the mark, by less
        // than about one step.
        const float end = engine::Time::time() + seconds;
        while (engine::Time::time() < end) scene.Step(1.0f / 60.0f);
    }

    engine::Rigidbody* Body(const char* name, engine::Vector3 position = engine::Vector3(0.0f),
                            engine::Transform* parent = nullptr) {
        auto* go = engine::GameObject::Create(name, parent);
        go->transform()->SetPosition(position);
        go->AddComponent<engine::BoxCollider>();
        auto* body = go->AddComponent<engine::Rigidbody>();
        // Takes in the new body at once, so tests can use it without stepping a frame first.
        engine::PhysicsWorld::Get(&scene)->FlushPending();
        return body;
    }
    static engine::Collider* ColliderOf(engine::Rigidbody* body) {
        return body->GetComponent<engine::Collider>();
    }
    static int Layer(const char* name) { return engine::Layers::NameToLayer(name); }

    // Made anew for each test, before SetUp, and destroyed after TearDown.
    engine::Scene scene;
};
