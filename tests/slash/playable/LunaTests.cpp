/*
 * Checks that both calls to action open the store through the playable runtime, and that only
 * EndGame also reports the game as ended, once. A URL handler records the opened addresses instead
 * of following them.
 */
#include "sdk/PlayableRuntime.h"
#include "slash/playable/LunaSupport.h"
#include "slash/playable/LunaUtils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The runtime and LunaUtils keep static state, so both are reset before and after each test;
// otherwise counts would carry over.
class LunaBridge : public ::testing::Test {
protected:
    void SetUp() override {
        sdk::PlayableRuntime::Reset();
        LunaUtils::Reset();
        sdk::PlayableRuntime::SetStoreUrl("https://store.test/app");
        sdk::PlayableRuntime::SetUrlHandler([this](const std::string& url) { opened.push_back(url); });
    }
    void TearDown() override {
        sdk::PlayableRuntime::Reset();
        LunaUtils::Reset();
    }
    std::vector<std::string> opened;
};

TEST_F(LunaBridge, EndGame_OpensTheStoreEveryTime_NoticeOnlyTheFirst) {
    // The list of opened addresses grows to 1, 2, 3 while the ended count stays at 1.
    for (int call = 1; call <= 3; ++call) {
        LunaUtils::EndGame();
        EXPECT_EQ(opened.size(), size_t(call));
        EXPECT_EQ(sdk::PlayableRuntime::GameEndedCount(), 1);
        EXPECT_TRUE(LunaUtils::IsGameEnded());
    }
    EXPECT_EQ(opened.front(), "https://store.test/app");
}

TEST_F(LunaBridge, InstallGame_OnlyOpensTheStore) {
    LunaUtils::InstallGame();
    LunaUtils::InstallGame();
    EXPECT_EQ(opened.size(), 2u);
    EXPECT_EQ(sdk::PlayableRuntime::GameEndedCount(), 0);
    EXPECT_FALSE(LunaUtils::IsGameEnded());
    // The game-ended notice still comes with the first call to action.
    LunaUtils::EndGame();
    EXPECT_EQ(sdk::PlayableRuntime::GameEndedCount(), 1);
}

TEST(LunaSupportFormat, VectorsInTheRuntimeForm) {
    // Two decimals are the default; a given format applies to each component.
    EXPECT_EQ(LunaSupport::Format(engine::Vector2(1.5f, -2.0f)), "(1.50, -2.00)");
    EXPECT_EQ(LunaSupport::Format(engine::Vector3(0.125f, 2, 3), "%.1f"), "(0.1, 2.0, 3.0)");
    EXPECT_EQ(LunaSupport::Format(engine::Vector4(1, 2, 3, 4), "%g"), "(1, 2, 3, 4)");
}
