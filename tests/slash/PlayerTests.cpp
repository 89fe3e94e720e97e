/*
 * Checks that the player reacts only to a projectile whose move it ends, and that its body follows
 * the main camera. Both tests call the player's callbacks directly, without a physics step. The
 * fake projectile's return value decides whether a contact counts as a hit, which then shows as a
 * shake and a playing indicator.
 */
#include "SlashTestKit.h"

#include "engine/physics/PhysicsTypes.h"
#include "engine/render/Camera.h"
#include "engine/ui/UIAnimation.h"
#include "slash/Player.h"

#include <gtest/gtest.h>

namespace {

// In flight until its move is completed once.
struct FlyingProjectile : engine::Component, IPlayerProjectile {
    bool flying = true;
    int completions = 0;
    // True only for the call that ends the move, so a second contact in the same step gets false
    // and must not count.
    bool CompleteMoveAnimation() override {
        if (!flying) return false;
        flying = false;
        ++completions;
        return true;
    }
};

} // namespace

// Only something thrown at the player counts as a hit, and only the contact that ends its move.
TEST(PlayerTest, CollisionEnter_OnlyAFlyingProjectileEndsItsMoveShakesAndPlaysTheIndicator) {
    struct Case {
        const char* what;
        bool projectile;
        bool withObject;
        // The number of OnCollisionEnter calls with the same collision; two calls on one
        // projectile still make one hit.
        int contacts;
        int hits;
    };
    const Case cases[] = {
        {"a thrown block", true, true, 1, 1},
        {"a thrown block touching with two chunks in one step", true, true, 2, 1},
        {"a chain link", false, true, 1, 0},
        {"a collider without object", false, false, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The scene and recorder are new for each row, so the counts start from zero.
        engine::Scene scene;
        RecordingFeedback feedback;
        auto* indicator = engine::GameObject::Create("Damage")->AddComponent<engine::UIAnimation>();
        indicator->clip.length = 0.5f;
        auto* player = engine::GameObject::Create("Player")->AddComponent<Player>();
        player->_damageUIAnimation.Reset(indicator);
        auto* other = engine::GameObject::Create("Other");
        FlyingProjectile* projectile = c.projectile ? other->AddComponent<FlyingProjectile>() : nullptr;

        engine::Collision collision;
        collision.gameObject = c.withObject ? other : nullptr;
        for (int i = 0; i < c.contacts; ++i) player->OnCollisionEnter(collision);

        if (projectile) {
            EXPECT_EQ(projectile->completions, c.hits);
        }
        ASSERT_EQ(feedback.shakes.size(), size_t(c.hits));
        for (const auto& [duration, amount] : feedback.shakes) {
            EXPECT_FLOAT_EQ(duration, Player::HIT_SHAKE_DURATION);
            EXPECT_FLOAT_EQ(amount, Player::HIT_SHAKE_AMOUNT);
        }
        // No frame has run since the contacts, so the 0.5 s clip cannot have ended yet.
        EXPECT_EQ(indicator->isPlaying(), c.hits > 0);
    }
}

// The level's framing moves the camera; the body the blocks must hit goes with it.
TEST(PlayerTest, FixedStep_StandsAtTheMainCameraWhereverItMoved) {
    engine::Scene scene;
    auto* cameraObject = engine::GameObject::Create("Camera");
    cameraObject->SetTag("MainCamera");
    cameraObject->AddComponent<engine::Camera>();
    cameraObject->transform()->SetPosition({0, 12, -14});
    auto* player = engine::GameObject::Create("Player")->AddComponent<Player>();
    // Starts where the camera first stood, so the match after the camera moves must come from
    // FixedUpdate.
    player->transform()->SetPosition({0, 12, -14});

    cameraObject->transform()->SetPosition({0.5f, 13.2f, -15});
    player->FixedUpdate();
    EXPECT_EQ(player->transform()->Position(), engine::Vector3(0.5f, 13.2f, -15));

    // An inactive camera no longer serves as the main one; the player keeps its last position
    // instead of jumping to the origin.
    cameraObject->SetActive(false);
    player->FixedUpdate();
    EXPECT_EQ(player->transform()->Position(), engine::Vector3(0.5f, 13.2f, -15)) << "no camera: it stays";
}
