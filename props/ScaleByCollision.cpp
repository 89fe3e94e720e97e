/*
 * Runs a short scale animation on scaleLayer after a hard enough collision. A hit passes the speed
 * check, waits out the delay in a coroutine, then restarts one reusable tween, which Update
 * advances and whose listeners write the scale. The scaling flag ties these together: it blocks
 * hits while set, lets Update touch the tween, and is cleared on completion.
 */
#include "props/ScaleByCollision.h"

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/data/Reflection.h"
#include "engine/physics/PhysicsTypes.h"
#include "framework/Promise.h"

#include <cmath>

ScaleByCollision::ScaleByCollision(const ScaleByCollision& other)
    : engine::Component(other), scaleLayer(other.scaleLayer), dleay(other.dleay),
      minVelocity(other.minVelocity), minScale(other.minScale), maxScale(other.maxScale),
      scaleDuration(other.scaleDuration), scaleCurve(other.scaleCurve) {}

void ScaleByCollision::HandleCollisionEnter(const engine::Collision& collision) {
    if (scaling) return;
    if (glm::length(collision.relativeVelocity) < minVelocity) return;
    Emit();
}

void ScaleByCollision::Emit() {
    // A dropped task runs on by itself.
    ScaleAfterDelay();
}

engine::Task ScaleByCollision::ScaleAfterDelay() {
    try {
        if (!scaleLayer) co_return;
        // Rounds down to whole milliseconds: 0.25 s gives 250.
        const int milliseconds = static_cast<int>(std::floor(dleay * 1000.0f));
        co_await Corvane::Promise::Delay(milliseconds, DestroyCancellationToken());

        // The duration is passed again here, so a changed scaleDuration applies from the next
        // scaling.
        Tween().Restart(0.0f, 1.0f, scaleDuration);
        scaling = true;
    } catch (...) {
        // A cancelled wait or a missing wait host ends the scaling without a word.
    }
}

Corvane::InstantTweenFloat& ScaleByCollision::Tween() {
    if (tween) return *tween;
    tween = std::make_unique<Corvane::InstantTweenFloat>(0.0f, 1.0f, scaleDuration);
    tween->OnUpdate().Add([this] {
        engine::GameObject* layer = scaleLayer.Get();
        if (!layer) return;
        // With minScale 1, maxScale 1.5 and a curve value of 0.5 the scale is 1 + 0.5 * 0.5 =
        // 1.25.
        const float scale = minScale + scaleCurve.Evaluate(tween->Value()) * (maxScale - minScale);
        layer->transform()->SetLocalScale(engine::Vector3(scale));
    });
    // Ends on exactly 1, whatever the curve's last value was.
    tween->OnCompleted().Add([this] {
        if (engine::GameObject* layer = scaleLayer.Get())
            layer->transform()->SetLocalScale(engine::Vector3(1.0f));
        scaling = false;
    });
    return *tween;
}

void ScaleByCollision::Start() {
    Tween();
}

void ScaleByCollision::Update() {
    if (scaling) tween->Update(engine::Time::time());
}

void ScaleByCollision::OnDestroy() {
    // Cleared along with the tween, since Update dereferences it whenever the flag is set.
    scaling = false;
    tween.reset();
}

void ScaleByCollision::Reflect(engine::TypeBuilder<ScaleByCollision>& t) {
    t.Field("scaleLayer", &ScaleByCollision::scaleLayer)
        .Field("dleay", &ScaleByCollision::dleay)
        .Field("minVelocity", &ScaleByCollision::minVelocity)
        .Field("minScale", &ScaleByCollision::minScale)
        .Field("maxScale", &ScaleByCollision::maxScale)
        .Field("scaleDuration", &ScaleByCollision::scaleDuration)
        .Field("scaleCurve", &ScaleByCollision::scaleCurve)
        .Method("HandleCollisionEnter", &ScaleByCollision::HandleCollisionEnter);
}
