// The real playable scene, headless: drags hit the props, levels complete and follow each other,
// and after the first minute a release becomes the store call.
#if __has_include("PlayableSetup.h")
#include "PlayableSetup.h"

#include "engine/core/GameObject.h"
#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/render/Camera.h"
#include "engine/render/Input.h"
#include "engine/render/Screen.h"
#include "framework/EventEmitter.h"
#include "framework/LevelContracts.h"
#include "sdk/PlayableRuntime.h"
#include "slash/LookAtData.h"
#include "slash/SlashSystem.h"
#include "slash/playable/LunaUtils.h"
#include "slash/playable/PlayableLevel.h"
#include "slash/playable/PlayableMainSystem.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

constexpr float FRAME = 1.0f / 60.0f;
constexpr int WIDTH = 540;
constexpr int HEIGHT = 960;

// The pixel whose ground projection (the slash system's ballistic landing point) is `ground`.
engine::Vector2 GroundToScreen(const engine::Camera& camera, const engine::Vector3& ground) {
    const engine::Vector3 s = camera.WorldToScreenPoint(ground);
    engine::Vector2 pixel(s.x, s.y);
    for (int i = 0; i < 8; ++i) {
        auto hit = SlashSystem::CalcBallisticHitPoint(camera, engine::Vector3(pixel, 0),
                                                      SlashSystem::HIT_SPEED, SlashSystem::HIT_GRAVITY);
        if (!hit) break;
        const engine::Vector3 landed = camera.WorldToScreenPoint(*hit);
        pixel += engine::Vector2(s.x - landed.x, s.y - landed.y);
    }
    return pixel;
}

} // namespace

class PlayableScene : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Time::Reset();
        engine::Input::Reset();
        engine::Random::InitState(1);
        sdk::PlayableRuntime::Reset();
        LunaUtils::Reset();
        engine::Screen::SetWindowSize(WIDTH, HEIGHT);
        PreparePlayable();
        ASSERT_TRUE(BuildPlayable(scene));
        for (int i = 0; i < 10 && !Level(); ++i) Frame();
        ASSERT_NE(Level(), nullptr);
    }
    void TearDown() override {
        sdk::PlayableRuntime::Reset();
        LunaUtils::Reset();
    }
    static PlayableMainSystem* Root() { return PlayableMainSystem::Singleton(); }
    static PlayableLevel* Level() { return Root() ? Root()->CurrentLevel() : nullptr; }
    void Frame() {
        engine::Input::BeginFrame();
        scene.Step(FRAME);
    }
    void Pointer(float x, float y, bool down) {
        engine::Input::BeginFrame();
        engine::Input::SetMousePosition({x, y});
        engine::Input::SetMouseButton(0, down);
        scene.Step(FRAME);
    }
    // A down slash along the ground line x = target.x, from beyond the target to the front, as a
    // player aims one; then a second for the rig to swing.
    void DownSlashAt(const engine::Vector3& target) {
        const engine::Camera* camera = engine::Camera::Main();
        ASSERT_NE(camera, nullptr);
        engine::Vector2 from = GroundToScreen(*camera, {target.x, 0, target.z + 3.0f});
        engine::Vector2 to = GroundToScreen(*camera, {target.x, 0, std::min(target.z - 4.5f, -2.0f)});
        // Stretched over the screen's height along the same line: the longest drag swings the
        // longest chain.
        const engine::Vector2 along = (from - to) / (from.y - to.y);
        from = to + along * (0.85f * HEIGHT - to.y);
        to = to + along * (0.04f * HEIGHT - to.y);
        Pointer(from.x, from.y, true);
        Pointer(from.x, from.y, true);
        for (int i = 1; i <= 12; ++i) {
            const engine::Vector2 p = from + (to - from) * (static_cast<float>(i) / 12.0f);
            Pointer(p.x, p.y, true);
        }
        Pointer(to.x, to.y, false);
        for (int i = 0; i < 60; ++i) Frame();
    }
    // The first completion target of the level still standing, else the middle of the field.
    static engine::Vector3 NextTarget(int turn) {
        std::vector<Corvane::ILevelCompleteCondition*> targets =
            Level()->gameObject()->GetComponentsInChildren<Corvane::ILevelCompleteCondition>();
        if (targets.empty()) return {0, 0, 3};
        auto* component =
            dynamic_cast<engine::Component*>(targets[static_cast<size_t>(turn) % targets.size()]);
        return component ? component->transform()->Position() : engine::Vector3(0, 0, 3);
    }

    engine::Scene scene;
};

TEST_F(PlayableScene, AimedDrags_ClearTheLevelsInTurn_AndAfterAMinuteTheReleaseOpensTheStore) {
    int impacts = 0;
    int levelsStarted = 1;
    int slashes = 0;
    uint32_t listenedLevel = 0;
    // Slash until a level created after the first minute is running.
    while (!Level() || !Level()->IsShowCTA()) {
        ASSERT_LT(Root()->TimeCount(), 300.0f) << "the levels were not cleared by aimed down slashes";
        const int index = Root()->CurrentLevelIndex();
        // The bus is emptied with each level, so each new one is listened to again.
        if (Level() && Level()->InstanceId() != listenedLevel) {
            listenedLevel = Level()->InstanceId();
            Corvane::EventEmitter::Singleton().On<LookAtData>([&](const LookAtData&) { ++impacts; });
        }
        if (Level() && !Level()->IsFinished())
            DownSlashAt(NextTarget(slashes++));
        else
            Frame();
        if (Root()->CurrentLevelIndex() != index) ++levelsStarted;
        EXPECT_EQ(sdk::PlayableRuntime::StoreOpenCount(), 0);
    }
    EXPECT_GT(impacts, 0);
    // Both templates came round and the list wrapped to the first again.
    EXPECT_GE(levelsStarted, 3);
    EXPECT_GE(Root()->CurrentLevelIndex(), 2);
    DownSlashAt({0, 0, 3});
    EXPECT_EQ(sdk::PlayableRuntime::StoreOpenCount(), 1);
    EXPECT_TRUE(LunaUtils::IsGameEnded());
    std::printf("playable: %d slashes, %d chain impacts, level index %d at %.1f s\n", slashes, impacts,
                Root()->CurrentLevelIndex(), Root()->TimeCount());
}
#endif
