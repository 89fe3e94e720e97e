/*
 * Turns a collision into a particle burst. The handler drops slow or contactless hits and passes
 * the first contact point to a coroutine, which waits and then emits. Nothing limits overlapping
 * waits, so two hits within the delay give two bursts from the one particle system.
 */
#include "props/EffectByCollision.h"

#include "engine/core/GameObject.h"
#include "engine/data/Reflection.h"
#include "engine/physics/PhysicsTypes.h"
#include "engine/render/ParticleSystem.h"
#include "framework/Promise.h"

#include <cmath>

void EffectByCollision::HandleCollisionEnter(const engine::Collision& collision) {
    // Strictly below is ignored: a hit at exactly minVelocity still emits.
    if (glm::length(collision.relativeVelocity) < minVelocity) return;
    if (collision.contactCount <= 0) return;
    Emit(collision.GetContact(0).point);
}

void EffectByCollision::Emit(const engine::Vector3& point) {
    // A dropped task runs on by itself.
    EmitAfterDelay(point);
}

// Takes the point by value, because a reference could dangle once the coroutine is suspended.
engine::Task EffectByCollision::EmitAfterDelay(engine::Vector3 point) {
    try {
        if (!ps) co_return;
        // Rounded down to whole milliseconds: 0.25 gives 250, 0.0004 gives 0.
        const int milliseconds = static_cast<int>(std::floor(dleay * 1000.0f));
        co_await Corvane::Promise::Delay(milliseconds, DestroyCancellationToken());
        // Looked up again, since the particle system may have gone during the wait.
        engine::ParticleSystem* effect = ps.Get();
        if (!effect) co_return;
        if (isUseCollisionPoint) effect->transform()->SetPosition(point);
        effect->Emit(count);
    } catch (...) {
        // A cancelled wait or a missing wait host ends the emission without a word.
    }
}

void EffectByCollision::Reflect(engine::TypeBuilder<EffectByCollision>& t) {
    t.Field("ps", &EffectByCollision::ps)
        .Field("count", &EffectByCollision::count)
        .Field("dleay", &EffectByCollision::dleay)
        .Field("minVelocity", &EffectByCollision::minVelocity)
        .Field("isUseCollisionPoint", &EffectByCollision::isUseCollisionPoint)
        .Method("HandleCollisionEnter", &EffectByCollision::HandleCollisionEnter);
}
