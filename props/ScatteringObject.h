// A prop whose pieces fly apart from its core whenever the chain touches it.
#pragma once

#include "engine/core/Component.h"

#include <vector>

namespace engine {
class ParticleSystem;
class Rigidbody;
struct Collision;
template <class T>
class TypeBuilder;
} // namespace engine

class ScatteringObject : public engine::Component {
public:
    // Connected to the object's collision relay by the level data.
    void HandleCollisionEnter(const engine::Collision& collision);

    // Centre of the scattering.
    engine::Handle<engine::Rigidbody> _core;
    engine::Handle<engine::ParticleSystem> breakEffect;
    // The pieces.
    std::vector<engine::Handle<engine::Rigidbody>> _rigidbodies;
    float _radius = 0;
    // Explosion impulse given to every piece.
    float _force = 0;

    static void Reflect(engine::TypeBuilder<ScatteringObject>& t);
};
