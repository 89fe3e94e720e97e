// Squashes or swells an object for a moment after a hard enough collision, then returns it to
// scale 1. A running scaling blocks further triggers.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Curve.h"
#include "engine/core/Task.h"
#include "framework/InstantTween.h"

#include <memory>

namespace engine {
struct Collision;
template <class T>
class TypeBuilder;
} // namespace engine

class ScaleByCollision : public engine::Component {
public:
    // Connected to the object's collision relay by the level data.
    void HandleCollisionEnter(const engine::Collision& collision);
    // Returns at once; the scaling starts after the delay.
    void Emit();
    bool IsScaling() const { return scaling; }

    ScaleByCollision() = default;
    // A copy takes the settings; a running scaling stays with the original.
    ScaleByCollision(const ScaleByCollision& other);

    // The object that is scaled.
    engine::Handle<engine::GameObject> scaleLayer;
    // Seconds before the scaling starts.
    float dleay = 0;
    // Slower collisions are ignored.
    float minVelocity = 5;
    // Uniform scale at curve value 0 and 1.
    float minScale = 1;
    float maxScale = 1;
    float scaleDuration = 0.3f;
    engine::AnimationCurve scaleCurve = engine::AnimationCurve::Linear(0, 0, 1, 1);

    static void Reflect(engine::TypeBuilder<ScaleByCollision>& t);

    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    engine::Task ScaleAfterDelay();
    // Made once with its listeners and restarted by each scaling, so a prop knocked about in a
    // running level allocates no tween; a copy makes its own, whose listeners point at it.
    Corvane::InstantTweenFloat& Tween();

    std::unique_ptr<Corvane::InstantTweenFloat> tween;
    // A scaling runs; the latest one to start is the one advanced.
    bool scaling = false;
};
