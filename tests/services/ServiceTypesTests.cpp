/*
 * Runs the service components through the scene-file path: the types are registered, a prefab text
 * is parsed, and the values are read back from an instantiated copy, not from the prefab.
 * Registration comes before parsing because the text names its components by type string alone.
 * The prefab uses a spread of field kinds, including numbers, strings, a string list, a flag and a
 * component reference.
 */
#include "services/ServiceTypes.h"

#include "services/FullScreenInputHandler.h"
#include "services/InputHandlerWrapper.h"
#include "services/SoundManager.h"
#include "services/SoundPlayer.h"

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/data/Prefab.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

const char* SERVICES = R"({
  "kind": "prefab",
  "root": {
    "name": "Services",
    "components": [
      {"type": "SoundManager", "fields": {"seChannelCount": 6, "masterVolume": -3, "bgmVolume": -6,
                                          "seVolume": -1, "assetRootPath": "Sounds", "clipCacheSize": 16}},
      {"type": "SoundPlayer", "fields": {"clipNames": ["a", "b"], "pitchMin": 0.9, "manual": true}},
      {"type": "FullScreenInputHandler", "fields": {"distanceFromCamera": 3}},
      {"type": "InputHandlerWrapper", "fields": {"inputHandler": ""}}
    ]
  }
})";

TEST(ServiceTypesTest, SceneFileSetsTheFieldsAndInstancesKeepThem) {
    Pelkin::RegisterServiceTypes();
    Time::Reset();
    Scene scene;
    std::vector<LoadError> errors;
    Prefab prefab(ReadPrefabText(SERVICES, "services.json", errors));
    // The streamed message is built only when the assertion fails, so errors[0] is read only after
    // a null root, which must then come with at least one recorded error.
    ASSERT_NE(prefab.Root(), nullptr) << errors[0].Text();

    GameObject* copy = prefab.Instantiate();
    auto* sound = copy->GetComponent<Pelkin::HyperCasual::SoundManager>();
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->seChannelCount, 6);
    EXPECT_FLOAT_EQ(sound->masterVolume, -3.0f);
    EXPECT_FLOAT_EQ(sound->bgmVolume, -6.0f);
    EXPECT_FLOAT_EQ(sound->seVolume, -1.0f);
    EXPECT_EQ(sound->assetRootPath, "Sounds");
    EXPECT_EQ(sound->clipCacheSize, 16);
    auto* player = copy->GetComponent<Pelkin::HyperCasual::SoundPlayer>();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->clipNames, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(player->manual);
    auto* handler = copy->GetComponent<Pelkin::FullScreenInputHandler>();
    ASSERT_NE(handler, nullptr);
    EXPECT_FLOAT_EQ(handler->distanceFromCamera, 3.0f);
    auto* wrapper = copy->GetComponent<Pelkin::InputHandlerWrapper>();
    ASSERT_NE(wrapper, nullptr);
    // The expected handler was looked up on the same copy, so a reference still pointing at the
    // prefab's own component would not match.
    EXPECT_EQ(wrapper->inputHandler.Get(), handler);
}

} // namespace
