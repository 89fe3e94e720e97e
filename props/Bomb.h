// A bomb: a hard enough contact sets it off, and a trigger sphere grows from it over the wave,
// hitting every body it reaches with distance-scaled damage and an explosion impulse. Bombs that
// reach each other set each other off, so a row of them goes up as a chain.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Curve.h"
#include "framework/InstantTween.h"
#include "props/DamageSource.h"

#include <memory>
#include <vector>

namespace engine {
class AudioSource;
class ParticleSystem;
class SphereCollider;
} // namespace engine

// Shared by the bomb and the cannon: 100 at the centre down to nothing at `radius`.
float BlastDamage(float distance, float radius);
// Delivers one blast hit to the first receiver on the body's object or its ancestors.
void DealBlastDamage(engine::Rigidbody* rigidbody, float distance, float radius,
                     const DamageSource::Attribute& attribute, engine::Collider* hitCollider);
// Shakes the main camera for a blast when the main system and its shaker exist.
void ShakeForBlast();
// Child systems and sounds of a blast effect, gathered once per blast without allocating.
struct BlastEffectParts {
    std::vector<engine::ParticleSystem*> systems;
    std::vector<engine::AudioSource*> sounds;
};
// One particle of the effect itself (the flash), a play of each child system (ring, fire, debris,
// smoke) and of each sound under it, so every part of a blast starts on the same frame.
void BurstBlastEffect(engine::ParticleSystem* effect, BlastEffectParts& scratch);

class Bomb : public engine::Component, public IReceiveAttack {
public:
    void HandleCollisionEnter(const engine::Collision& collision);
    // A collider reached by the growing wave.
    void HandleTriggerEnter(engine::Collider* other);
    void Emit();
    void DealingDamage(engine::Rigidbody* rigidbody, float distance, engine::Collider* hitCollider,
                       std::optional<engine::Vector3> hitPoint);
    // The collider radius that reaches `radius` in the world.
    float ScaledRadius() const;
    bool IsExploding() const { return exploding; }
    // Any hit that reaches it (another bomb's wave, a cannon blast, the chain) lights the fuse,
    // which is what makes bombs chain-react.
    void ReceiveAttack(engine::Rigidbody* rigidbody, float damage, const DamageSource::Attribute& attribute,
                       engine::Collider* hitCollider, std::optional<engine::Vector3> hitPosition) override;

    Bomb() = default;
    // A copy takes the settings; a running wave stays with the original.
    Bomb(const Bomb& other);

    engine::Handle<engine::SphereCollider> sphereCollider;
    // Without it the bomb never goes off.
    engine::Handle<engine::ParticleSystem> ps;
    // Slower contacts leave it armed.
    float minVelocity = 5;
    float force = 10;
    float radius = 10;
    float waveDuration = 0.6f;
    engine::AnimationCurve waveCurve = engine::AnimationCurve::Linear(0, 0, 1, 1);
    bool isUseShake = false;
    DamageSource::Attribute attribute;

    static void Reflect(engine::TypeBuilder<Bomb>& t);

    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    // The wave's tween, made once with its listeners and restarted by each blast, so a bomb going
    // off mid-level allocates none; a copy makes its own, whose listeners point at it.
    Corvane::InstantTweenFloat& Wave();

    // Reused by every blast.
    BlastEffectParts effectScratch;
    std::unique_ptr<Corvane::InstantTweenFloat> tween;
    // The wave runs.
    bool exploding = false;
};
