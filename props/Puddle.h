// A puddle trigger that splashes where each entering body touches it.
#pragma once

#include "engine/core/Component.h"

namespace engine {
class ParticleSystem;
template <class T>
class TypeBuilder;
} // namespace engine

class Puddle : public engine::Component {
public:
    // Placed in the scene and moved to each splash.
    engine::Handle<engine::ParticleSystem> splashEffectTemplate;

    static void Reflect(engine::TypeBuilder<Puddle>& t);

    void OnTriggerEnter(engine::Collider* other) override;
};
