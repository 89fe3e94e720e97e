#include "slash/Player.h"

#include "engine/core/GameObject.h"
#include "engine/data/Reflection.h"
#include "engine/physics/PhysicsTypes.h"
#include "engine/render/Camera.h"
#include "engine/ui/UIAnimation.h"
#include "slash/SlashFeedback.h"

void Player::Reflect(engine::TypeBuilder<Player>& t) {
    t.Field("_damageUIAnimation", &Player::_damageUIAnimation);
}

void Player::OnCollisionEnter(const engine::Collision& collision) {
    IPlayerProjectile* projectile =
        collision.gameObject ? collision.gameObject->GetComponent<IPlayerProjectile>() : nullptr;
    // A block touching with several chunks in one step begins several contacts: only the one
    // that ends its move is a hit.
    if (!projectile || !projectile->CompleteMoveAnimation()) return;
    SlashFeedback::Current().ShakeCamera(HIT_SHAKE_DURATION, HIT_SHAKE_AMOUNT);
    if (engine::UIAnimation* animation = _damageUIAnimation.Get()) animation->Play();
}

void Player::FixedUpdate() {
    const engine::Camera* camera = engine::Camera::Main();
    if (!camera) return;
    const engine::Vector3 at = camera->transform()->Position();
    if (transform()->Position() != at) transform()->SetPosition(at);
}
