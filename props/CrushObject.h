// A crushable prop: counts its hits down on damage and/or hit-count budgets, shows smoke once
// half spent and a break effect when crushed, and counts toward level completion.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Routine.h"
#include "engine/data/Event.h"
#include "framework/LevelContracts.h"
#include "props/DamageSource.h"
#include "props/LevelBounds.h"

#include <vector>

namespace engine {
class ParticleSystem;
}

class CrushObject : public engine::Component,
                    public IReceiveAttack,
                    public Corvane::ILevelCompleteCondition,
                    public ILevelBoundsTarget {
public:
    void ReceiveAttack(engine::Rigidbody* rigidbody, float damage, const DamageSource::Attribute& attribute,
                       engine::Collider* hitCollider, std::optional<engine::Vector3> hitPosition) override;
    // Raised once, when crushed.
    engine::Event<>& OnComplete() override { return onComplete; }
    // Knocked out of the level uncrushed: counts as crushed, without the break effect.
    void LeaveLevel() override;

    float RemainDamageHP() const { return remainDamageHP; }
    int RemainHitCountHP() const { return remainHitCountHP; }
    bool IsOnCooldown() const { return isOnCooldown; }
    bool HasBroken() const { return hasBroken; }

    float damageHP = 0;
    int hitCountHP = 0;
    // The damage budget decides.
    bool calcDamage = false;
    // The hit-count budget decides.
    bool calcHitCount = false;
    // Its object is switched on when crushed.
    engine::Handle<engine::ParticleSystem> breakEffect;
    // Switched on one per hit, in list order, once half spent.
    std::vector<engine::Handle<engine::ParticleSystem>> damageSmoke;
    engine::Event<> onComplete;
    // Seconds after an accepted hit during which hits are ignored.
    float cooldownTime = 0.3f;

    static void Reflect(engine::TypeBuilder<CrushObject>& t);

    void Start() override;
    void OnDisable() override;

private:
    engine::Routine Hit(float damage);
    void SwitchOnNextSmoke();

    float remainDamageHP = 0;
    int remainHitCountHP = 0;
    // A hit is being processed.
    bool isOnCooldown = false;
    // Crushed; final.
    bool hasBroken = false;
    // The hit log line, formatted in place: a prop is hit while the level runs.
    std::string hitLine;
};
