// Emits particles where a hard enough collision happened, optionally after a delay.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Task.h"

namespace engine {
class ParticleSystem;
struct Collision;
template <class T>
class TypeBuilder;
} // namespace engine

class EffectByCollision : public engine::Component {
public:
    // Connected to the object's collision relay by the level data.
    void HandleCollisionEnter(const engine::Collision& collision);
    // Returns at once; the emission follows after the delay. Each call emits on its own.
    void Emit(const engine::Vector3& point);

    engine::Handle<engine::ParticleSystem> ps;
    // Particles per collision.
    int count = 1;
    // Seconds before emitting.
    float dleay = 0;
    // Slower collisions are ignored.
    float minVelocity = 5;
    // Move the effect to the contact point first.
    bool isUseCollisionPoint = false;

    static void Reflect(engine::TypeBuilder<EffectByCollision>& t);

private:
    engine::Task EmitAfterDelay(engine::Vector3 point);
};
