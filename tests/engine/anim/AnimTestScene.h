// A scene with the animation system, the fixture assets folder and a small rig:
// Character (animator) / Hips / Arm, with an eyelid component on Character/Head.
#pragma once

#include "engine/anim/AnimatedFloatProperty.h"
#include "engine/anim/AnimationSystem.h"
#include "engine/core/GameObject.h"
#include "engine/core/Paths.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace animtest {

// Stands in for a component that takes an animated float. It keeps the last value and counts the
// deliveries, so a test can check both what arrived and how often.
class EyelidSink final : public engine::Component, public engine::IAnimatedFloatProperty {
public:
    bool HasAnimatedFloat(std::string_view property) const override { return property == "eyelid opening"; }
    void SetAnimatedFloat(std::string_view, float value) override {
        opening = value;
        ++received;
    }
    // Starts at -1, which no test expects from a clip, so a sink that was never fed is distinct
    // from one fed 0.
    float opening = -1;
    int received = 0;
};

// Takes a different property, so "eyelid opening" must not reach it.
class BlinkSink final : public engine::Component, public engine::IAnimatedFloatProperty {
public:
    bool HasAnimatedFloat(std::string_view property) const override { return property == "blink"; }
    void SetAnimatedFloat(std::string_view, float) override { ++received; }
    int received = 0;
};

class AnimScene : public ::testing::Test {
protected:
    // The scene and its animation system exist before the first object is made, because Create is
    // given no scene to join.
    void SetUp() override {
        engine::Time::Reset();
        engine::Paths::SetAssetsDir(std::string(CHAINSLASH_SOURCE_DIR) + "/tests/engine/anim/fixtures");
        scene = std::make_unique<engine::Scene>();
        scene->AddSystem(std::make_unique<engine::AnimationSystem>(scene.get()));
        character = engine::GameObject::Create("Character");
        hips = engine::GameObject::Create("Hips", character->transform());
        arm = engine::GameObject::Create("Arm", hips->transform());
        head = engine::GameObject::Create("Head", character->transform());
        eyelid = head->AddComponent<EyelidSink>();
        blink = head->AddComponent<BlinkSink>();
    }
    // The test framework destroys the fixture only after this returns, so the scene is still alive
    // while the folder and the clock are put back.
    void TearDown() override {
        engine::Paths::SetAssetsDir("");
        engine::Time::Reset();
    }
    // At the default step of 0.1 s, four frames bring a clip playing at speed 1 to 0.4 s.
    void Frames(int count, float dt = 0.1f) {
        for (int i = 0; i < count; ++i) scene->Step(dt);
    }

    std::unique_ptr<engine::Scene> scene;
    // These pointers do not own what they point at. A test that destroys an object must not use
    // its pointer after stepping.
    engine::GameObject* character = nullptr;
    engine::GameObject* hips = nullptr;
    engine::GameObject* arm = nullptr;
    engine::GameObject* head = nullptr;
    EyelidSink* eyelid = nullptr;
    BlinkSink* blink = nullptr;
};

} // namespace animtest
