/*
 * Checks that the vibration choice outlives a run: a toggle must reach the disk at once, and the
 * stored value must win over the scene's default. Runs are imitated by dropping the settings held
 * in memory and building a new scene, so only saved values survive from one to the next.
 */
#include "services/LogVibrationPlayer.h"

#include "engine/core/GameObject.h"
#include "engine/core/Paths.h"
#include "engine/core/Scene.h"
#include "engine/core/Settings.h"
#include "engine/core/Time.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

using engine::Settings;
using Pelkin::HyperCasual::LogVibrationPlayer;

namespace {

class LogVibrationPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Time::Reset();
        dir = std::filesystem::temp_directory_path() / ("vibration-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        engine::Paths::SetUserDataDir(dir.string());
        // The emptied settings are saved as well, otherwise the next Reset would read old values
        // back from disk.
        Settings::Reset();
        Settings::DeleteAll();
        Settings::Save();
    }
    void TearDown() override {
        scene.reset();
        Settings::Reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    // A player as a new run makes it: the settings read again from disk, unsaved changes gone.
    LogVibrationPlayer* NextRun(bool sceneDefault = true) {
        // Also destroys the previous scene, so a player from an earlier run must not be used after
        // this call.
        Settings::Reset();
        scene.reset();
        scene = std::make_unique<engine::Scene>();
        auto* object = engine::GameObject::Create("Vibration");
        // Kept inactive until the default is set, so the player sees it when it wakes.
        object->SetActive(false);
        auto* player = object->AddComponent<LogVibrationPlayer>();
        player->vibrationEnabled = sceneDefault;
        object->SetActive(true);
        return player;
    }

    std::filesystem::path dir;
    std::unique_ptr<engine::Scene> scene;
};

TEST_F(LogVibrationPlayerTest, Toggle_IsSavedAtOnceAndRestoredOnTheNextRun) {
    LogVibrationPlayer* first = NextRun();
    EXPECT_TRUE(first->VibrationEnabled()) << "nothing stored: the scene's choice";
    first->HandleToggleVibration();
    EXPECT_FALSE(first->VibrationEnabled());

    LogVibrationPlayer* second = NextRun();
    EXPECT_FALSE(second->VibrationEnabled());
    second->PlayVibration();
    EXPECT_EQ(second->PulseCount(), 0);
    second->HandleToggleVibration();

    // Two toggles have led from true to false and back to true, so 1 is stored. The scene now says
    // false, which tells the two sources apart; the fallback of -1 would reveal a missing key.
    LogVibrationPlayer* third = NextRun(false);
    EXPECT_TRUE(third->VibrationEnabled()) << "the stored choice wins over the scene's";
    EXPECT_EQ(Settings::GetInt(LogVibrationPlayer::VIBRATION_ENABLED_KEY, -1), 1);
}

} // namespace
