// A jittering electric bolt between two points, drawn by a line renderer, with a capsule trigger
// along it that sparks where something enters. Conductors draw one to each neighbour they power.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Math.h"

#include <vector>

namespace engine {
class CapsuleCollider;
class Collider;
class LineRenderer;
class ParticleSystem;
class Transform;
template <class T>
class TypeBuilder;
} // namespace engine

class Lightning : public engine::Component {
public:
    // Connected to the capsule's trigger relay by the level data.
    void HandleTriggerEnter(engine::Collider* other);
    engine::Transform* StartPoint() const { return startPoint.Get(); }
    void SetStartPoint(engine::Transform* value) { startPoint.Reset(value); }
    engine::Transform* EndPoint() const { return endPoint.Get(); }
    void SetEndPoint(engine::Transform* value) { endPoint.Reset(value); }
    // Points drawn; fewer than 2 draw as 2, a straight line between the ends.
    int DrawnSegments() const { return segments < 2 ? 2 : segments; }
    // Sizes its point lists for its segments and its enter effect, so its first frame allocates
    // nothing; its conductor calls it when it makes the bolt, before the bolt first wakes.
    void Reserve();

    // Its length axis is its local z axis.
    engine::Handle<engine::CapsuleCollider> capsuleCollider;
    engine::Handle<engine::LineRenderer> lineRenderer;
    engine::Handle<engine::Transform> startPoint;
    engine::Handle<engine::Transform> endPoint;
    // Capsule radius in world units.
    float radius = 0.5f;
    int segments = 10;
    float amplitude = 1;
    float frequency = 1;
    float minLineWidth = 0.01f;
    float maxLineWidth = 0.1f;
    // Spark where something enters the bolt.
    engine::Handle<engine::ParticleSystem> enterEffect;

    static void Reflect(engine::TypeBuilder<Lightning>& t);

    void Update() override;

private:
    // Rebuilt every frame; kept so that a steady bolt allocates nothing.
    std::vector<engine::Vector3> points;
};
