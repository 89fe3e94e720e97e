/*
 * Redraws a bolt between two transforms every frame. Update scatters the inner points around the
 * straight line, hands them to the line renderer, then lays the capsule over the same span so that
 * the trigger follows the bolt. Without a line renderer it stops before the capsule; without one
 * of the end points it hides the line and leaves the capsule as it was. The trigger handler uses
 * that capsule to place its spark.
 */
#include "props/Lightning.h"

#include "engine/core/GameObject.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/data/Reflection.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/ParticleSystem.h"

#include <algorithm>
#include <cmath>

void Lightning::Reserve() {
    // Same clamped count as in Update, whose resize therefore stays within this capacity until
    // segments grows.
    points.reserve(static_cast<size_t>(DrawnSegments()));
    if (engine::LineRenderer* line = lineRenderer.Get()) line->ReservePositions(DrawnSegments());
    if (engine::ParticleSystem* effect = enterEffect.Get()) effect->Reserve();
}

void Lightning::Update() {
    engine::LineRenderer* line = lineRenderer.Get();
    if (!line) return;
    engine::Transform* from = startPoint.Get();
    engine::Transform* to = endPoint.Get();
    if (!from || !to) {
        line->SetEnabled(false);
        return;
    }

    // Fewer than 2 points would divide by zero below; such a bolt is the straight line.
    const int count = DrawnSegments();
    points.resize(static_cast<size_t>(count));
    // One random width per frame, used at both ends, so the whole bolt flickers evenly.
    const float w = minLineWidth + (maxLineWidth - minLineWidth) * engine::Random::Value();
    const engine::Vector3 start = from->Position();
    const engine::Vector3 end = to->Position();
    const float time = engine::Time::time();
    for (int i = 0; i < count; ++i) {
        // Five points give t = 0, 0.25, 0.5, 0.75 and 1.
        const float t = engine::Mathf::Clamp01(static_cast<float>(i) / static_cast<float>(count - 1));
        engine::Vector3 p = start + t * (end - start);
        // The ends stay exactly on their transforms. Inner points get random scatter plus a
        // vertical sine wave whose phase advances one radian per point.
        if (t != 0.0f && t != 1.0f)
            p += engine::Random::InsideUnitSphere() * amplitude +
                 engine::Vector3(0, 1, 0) * (amplitude * std::sin(time * frequency + static_cast<float>(i)));
        points[static_cast<size_t>(i)] = p;
    }

    line->SetEnabled(true);
    line->startWidth = w;
    line->endWidth = w;
    line->SetPositions(points);

    if (engine::CapsuleCollider* capsule = capsuleCollider.Get()) {
        // World sizes are divided by the scale: radius 0.5 at scale 2 is set as 0.25. The floor of
        // 0.1 keeps a zero or negative scale from spoiling the division.
        const float s = std::max(transform()->LossyScale().x, 0.1f);
        capsule->SetRadius(radius / s);
        capsule->SetHeight(glm::distance(start, end) / s);
        engine::Transform* capsuleTransform = capsule->transform();
        capsuleTransform->SetPosition((start + end) * 0.5f);
        // Turns the capsule's z axis along the bolt; coinciding ends give no direction, so the old
        // rotation stays.
        if (glm::distance(start, end) > 1e-6f) capsuleTransform->LookAt(end);
    }
}

void Lightning::HandleTriggerEnter(engine::Collider* other) {
    if (!other || other == capsuleCollider.Get()) return;
    engine::ParticleSystem* effect = enterEffect.Get();
    if (!effect) return;
    engine::CapsuleCollider* capsule = capsuleCollider.Get();
    const engine::Vector3 target = other->transform()->Position();
    effect->transform()->SetPosition(capsule ? capsule->ClosestPoint(target) : target);
    effect->Emit(1);
}

void Lightning::Reflect(engine::TypeBuilder<Lightning>& t) {
    t.Field("capsuleCollider", &Lightning::capsuleCollider)
        .Field("lineRenderer", &Lightning::lineRenderer)
        .Field("startPoint", &Lightning::startPoint)
        .Field("endPoint", &Lightning::endPoint)
        .Field("radius", &Lightning::radius, engine::NOT_NEGATIVE)
        .Field("segments", &Lightning::segments)
        .Field("amplitude", &Lightning::amplitude)
        .Field("frequency", &Lightning::frequency)
        .Field("minLineWidth", &Lightning::minLineWidth, engine::NOT_NEGATIVE)
        .Field("maxLineWidth", &Lightning::maxLineWidth, engine::NOT_NEGATIVE)
        .Field("enterEffect", &Lightning::enterEffect)
        .Method("HandleTriggerEnter", &Lightning::HandleTriggerEnter);
}
