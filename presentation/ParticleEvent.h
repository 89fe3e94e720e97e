// Re-publishes every particle hit of the particle system on its object as an event carrying what
// was struck and where, one invocation per collision record.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/data/Event.h"

#include <string>
#include <vector>

namespace engine {
template <class T>
class TypeBuilder;
class ParticleSystem;
struct ParticleCollisionEvent;
} // namespace engine

class ParticleEvent : public engine::Component {
public:
    static void Reflect(engine::TypeBuilder<ParticleEvent>& t);

    struct Data {
        std::string Name;
        int Layer = 0;
        engine::Vector3 Position{0.0f};
        engine::Vector3 Normal{0.0f};
        engine::Vector3 Velocity{0.0f};
    };

    ParticleEvent();
    // A copy takes the event's persistent targets only.
    ParticleEvent(const ParticleEvent& other);
    ~ParticleEvent() override;

    engine::Event<const Data&>& HitEvent() { return hitEvent; }

    void Start() override;
    void OnParticleCollision(engine::GameObject* other) override;
    void OnDestroy() override;

    engine::Event<const Data&> hitEvent;

private:
    engine::Handle<engine::ParticleSystem> ps;
    // Reused for every hit, so hits allocate nothing once it has grown.
    std::vector<engine::ParticleCollisionEvent> events;
};
