/*
 * Runs a level beneath a main system frame by frame, with one fake component supplying the
 * services. Pointer state set on the fake travels through the level into the slash system, which
 * turns changes between frames into press and release flags. The tests also check that a finished
 * level stops this feed and that a destroyed one empties the global event emitter. SetUp must
 * first run frames until the level has found its main system.
 */
#include "SlashTestKit.h"

#include "engine/core/Settings.h"
#include "framework/AbTestChoices.h"
#include "framework/CoroutioneManager.h"
#include "framework/EventEmitter.h"
#include "framework/MainSystem.h"
#include "framework/PlayerInterfaces.h"
#include "slash/LocalLevel.h"
#include "slash/LookAtData.h"
#include "slash/SlashSystem.h"

#include <gtest/gtest.h>

namespace {

// One component plays four service roles. Only the choices role is assigned to the main system by
// hand; the others are available on the same object. The tests steer it through down and position,
// and the remaining answers are neutral.
struct FakeServices : engine::Component,
                      Corvane::IAbTestChoices,
                      Corvane::ISoundPlayer,
                      Corvane::IVibrationPlayer,
                      Corvane::IScreenInput {
    bool down = false;
    engine::Vector2 position{0, 0};

    // False reports that there is no table, and the output argument is left untouched.
    bool TryGetLevelTable(std::shared_ptr<Corvane::LevelMasterData>&) override { return false; }
    bool TryGetVibrationCase(std::string&) override { return false; }
    size_t TestUnitCount() const override { return 0; }
    engine::Component* TestUnitAt(size_t) const override { return nullptr; }
    int PlaySe(const std::string&, float, bool, bool, float, float, bool) override { return 0; }
    int PlaySeIfLouder(const std::string&, float, float, bool) override { return 0; }
    void PlayVibration() override {}
    bool VibrationEnabled() const override { return true; }
    void HandleToggleVibration() override {}
    bool IsPointerDown() const override { return down; }
    engine::Vector2 ScreenPosition() const override { return position; }
    // Returns the same raw position as ScreenPosition, not one scaled to 0..1.
    engine::Vector2 NormalizedScreenPosition() const override { return position; }
    void OnPointerDown(const engine::PointerEventData&) override {}
    void OnPointerUp(const engine::PointerEventData&) override {}
};

} // namespace

// A main system with stand-in services and a game level placed beneath it, which it uses as the
// first level.
class LocalLevelFrames : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Time::Reset();
        // Stored settings would otherwise carry over from an earlier test.
        engine::Settings::DeleteAll();
        auto* root = engine::GameObject::Create("MainSystem");
        root->AddComponent<Corvane::CoroutioneManager>();
        // Added before the main system, so the services are already on the object when that
        // component arrives.
        services = root->AddComponent<FakeServices>();
        main = root->AddComponent<Corvane::MainSystem>();
        main->abTestManager = services;
        main->vibrationIconRoot = engine::GameObject::Create("Icons", root->transform());
        main->vibrationOnIcon = engine::GameObject::Create("On", root->transform());
        main->vibrationOffIcon = engine::GameObject::Create("Off", root->transform());
        main->isUseConsole = false;
        auto* levelObject = engine::GameObject::Create("Level", root->transform());
        level = levelObject->AddComponent<LocalLevel>();
        slash = engine::GameObject::Create("Slash", levelObject->transform())->AddComponent<SlashSystem>();
        // The level gets its main system during a frame, not on creation. The loop ends as soon as
        // it has one and gives up after ten frames, so a failure shows in the assertion below
        // instead of hanging.
        for (int i = 0; i < 10 && !level->GetMainSystem(); ++i) Frame();
        ASSERT_EQ(level->GetMainSystem(), main);
        ASSERT_EQ(LocalLevel::Singleton(), level);
    }
    void Frame() { scene.Step(1.0f / 60.0f); }

    engine::Scene scene;
    FakeServices* services = nullptr;
    Corvane::MainSystem* main = nullptr;
    LocalLevel* level = nullptr;
    SlashSystem* slash = nullptr;
};

// The flags mark transitions: the frame after a press or release must drop them even though the
// pointer state has not changed again.
TEST_F(LocalLevelFrames, TouchFeed_ComesFromTheScreenInput_PressAndReleaseLastOneFrame) {
    services->position = {300, 700};
    Frame();
    EXPECT_FALSE(slash->IsTouchStartFrame());
    // The position is fed without a press as well, with z set to 0.
    EXPECT_EQ(slash->CurrentMousePosition(), engine::Vector3(300, 700, 0));
    services->down = true;
    Frame();
    EXPECT_TRUE(slash->IsTouchStartFrame());
    EXPECT_FALSE(slash->IsTouchEndFrame());
    services->position = {320, 400};
    Frame();
    EXPECT_FALSE(slash->IsTouchStartFrame());
    EXPECT_EQ(slash->CurrentMousePosition(), engine::Vector3(320, 400, 0));
    services->down = false;
    Frame();
    EXPECT_TRUE(slash->IsTouchEndFrame());
    Frame();
    EXPECT_FALSE(slash->IsTouchEndFrame());
}

// Finishing drops the press itself, so the later pointer release has nothing to end and raises no
// end flag.
TEST_F(LocalLevelFrames, FinishedWhilePressed_StopsFeedingAndClearsEveryFrame) {
    services->down = true;
    Frame();
    ASSERT_TRUE(slash->IsTouchStartFrame());
    level->HandleLevelFailed();
    Frame();
    EXPECT_FALSE(slash->IsTouchStartFrame());
    EXPECT_FALSE(slash->HasPress());
    services->down = false;
    Frame();
    EXPECT_FALSE(slash->IsTouchEndFrame());
    // Without a slash system a finished level simply does nothing.
    engine::Destroy(slash->gameObject());
    // Destroy takes effect in the course of a frame, so the second frame surely runs with the
    // slash system gone.
    Frame();
    Frame();
    EXPECT_TRUE(level->IsFinished());
}

TEST_F(LocalLevelFrames, DestroyingTheLevel_EmptiesTheEventBus) {
    Corvane::EventEmitter::Singleton().On<LookAtData>([](const LookAtData&) {});
    // A count of exactly 1 shows that nothing was left over from before, so the 0 below is the
    // work of the level's destruction.
    ASSERT_EQ(Corvane::EventEmitter::Singleton().ListenerCount<LookAtData>(), 1u);
    engine::Destroy(level->gameObject());
    Frame();
    EXPECT_EQ(Corvane::EventEmitter::Singleton().ListenerCount<LookAtData>(), 0u);
    EXPECT_EQ(LocalLevel::Singleton(), nullptr);
}
