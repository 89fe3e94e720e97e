#include "engine/core/GameObject.h"
#include "engine/core/Paths.h"
#include "engine/core/Scene.h"
#include "engine/data/Resources.h"
#include "engine/render/Screen.h"
#include "services/HiddenCommand.h"

#include <filesystem>
#include <gtest/gtest.h>

using Pelkin::HyperCasual::HiddenCommand;

namespace {

constexpr int W = 300;
constexpr int H = 600;

class HiddenCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Screen::Reset();
        engine::Screen::SetWindowSize(W, H);
        engine::Paths::SetAssetsDir(CHAINSLASH_SOURCE_DIR "/assets");
        engine::Resources::UnloadAll();
    }
    void TearDown() override { engine::Screen::Reset(); }
    HiddenCommand* Make(const std::string& password) {
        auto* go = engine::GameObject::Create("HiddenCommand");
        go->SetActive(false);
        auto* command = go->AddComponent<HiddenCommand>();
        command->password = password;
        command->onMatch = [this] { ++matches; };
        go->SetActive(true);
        return command;
    }
    // One frame's raycast request for a pointer at (x, y), still a click while pressed.
    static void Frame(HiddenCommand* command, float x, float y, bool pressed) {
        engine::PointerEventData e;
        e.position = {x, y};
        e.eligibleForClick = pressed;
        std::vector<engine::RaycastResult> results;
        command->Raycast(e, results);
        EXPECT_TRUE(results.empty()) << "it never takes the pointer";
    }
    // A tap in the centre of the cell of `digit`: pressed for a frame, then released.
    static void Tap(HiddenCommand* command, char digit) {
        const int cell = digit - '1';
        Frame(command, (cell % 3 + 0.5f) * W / 3, (cell / 3 + 0.5f) * H / 3, true);
        Frame(command, 0, 0, false);
    }

    engine::Scene scene;
    int matches = 0;
};

TEST_F(HiddenCommandTest, FourDigitCode_MatchesOnTheFourthSeparateTap) {
    HiddenCommand* command = Make("1397");
    for (char digit : std::string("139")) Tap(command, digit);
    EXPECT_EQ(matches, 0);
    Tap(command, '7');
    EXPECT_EQ(matches, 1);
    EXPECT_EQ(command->Word(), "1397");
    // Later taps shift it out again; tapping the code once more matches again.
    for (char digit : std::string("51397")) Tap(command, digit);
    EXPECT_EQ(matches, 2);
}

TEST_F(HiddenCommandTest, OutsideTapsAndHeldFingers_AddNoDigit) {
    HiddenCommand* command = Make("1397");
    Tap(command, '1');
    const std::string before = command->Word();
    // Off the screen on each side.
    for (auto [x, y] : {std::pair{-5.0f, 10.0f}, {W + 5.0f, 10.0f}, {10.0f, -5.0f}, {10.0f, H + 5.0f}}) {
        Frame(command, x, y, true);
        Frame(command, 0, 0, false);
    }
    EXPECT_EQ(command->Word(), before);
    // A finger held on "3" for many frames, even moving onto "9", is one digit.
    for (int i = 0; i < 30; ++i) Frame(command, W - 10.0f, 10.0f + i * 15, true);
    Frame(command, 0, 0, false);
    EXPECT_EQ(command->Word(), "  13");
}

TEST_F(HiddenCommandTest, NoPassword_NoTapSequenceMatches) {
    // Neither the scene nor the settings give one: an asset folder without the settings file.
    char pattern[] = "/tmp/chainslash-nosettings-XXXXXX";
    const std::string empty = mkdtemp(pattern);
    engine::Paths::SetAssetsDir(empty);
    engine::Resources::UnloadAll();
    HiddenCommand* command = Make("");
    EXPECT_EQ(command->password, HiddenCommand::NO_PASSWORD);
    for (char first = '1'; first <= '9'; ++first)
        for (int i = 0; i < 9; ++i) Tap(command, first);
    EXPECT_EQ(matches, 0);
    std::filesystem::remove_all(empty);
}

TEST_F(HiddenCommandTest, PasswordFromTheSettings_WhenTheSceneGivesNone) {
    HiddenCommand* command = Make("");
    EXPECT_FALSE(command->password.empty());
    EXPECT_NE(command->password, HiddenCommand::NO_PASSWORD);
    for (char digit : command->password) Tap(command, digit);
    EXPECT_EQ(matches, 1);
}

} // namespace
