// The damage contract: the source carried by each chain link turns a collision into one damage
// value and delivers it to the first IReceiveAttack above the struck body; optional pipeline
// stages may reshape damage and attribute on the way.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Math.h"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace engine {
class Collider;
class Rigidbody;
struct Collision;
template <class T>
class TypeBuilder;
} // namespace engine

class IDamagePipeline;

class DamageSource : public engine::Component {
public:
    // Sent with every hit.
    struct Attribute {
        // Sets the target on fire.
        bool IsBurn = false;

        static void Reflect(engine::TypeBuilder<Attribute>& t);
    };

    enum class FormulaType {
        // Velocity threshold.
        A = 0,
        // Energy through a logistic curve.
        B = 1,
    };

    static constexpr float THRESHOLD_A = 10.0f;
    static constexpr float THRESHOLD_B = 1.0f;

    void HandleCollisionEnter(const engine::Collision& collision);
    void HandleTriggerEnter(engine::Collider* other);
    // Stages run in list order on every hit that passed the threshold.
    std::vector<std::shared_ptr<IDamagePipeline>>& DamagePipelines() { return damagePipelines; }
    const std::vector<std::shared_ptr<IDamagePipeline>>& DamagePipelines() const { return damagePipelines; }

    // Resolves the receiver, applies the formula and the threshold, runs the stages and delivers.
    void Action(engine::Rigidbody* rigidbody, const engine::Vector3& relativeVelocity,
                const engine::Vector3& angularVelocity, const engine::Vector3& impulse,
                engine::Collider* hitCollider, std::optional<engine::Vector3> hitPosition);
    float CalcDamageA(float magnitude, float angularMagnitude) const;
    float CalcDamageB(float magnitude, float angularMagnitude, float impulseMagnitude) const;
    // a's velocity minus b's; a missing body counts as standing still.
    static engine::Vector3 CalcRelativeVelocity(const engine::Rigidbody* a, const engine::Rigidbody* b);

    // Filled from the own object on the first frame when empty.
    engine::Handle<engine::Rigidbody> selfBody;
    // Its angular velocity is the hit's spin; none means no spin.
    engine::Handle<engine::Rigidbody> angularBody;
    FormulaType formulaType = FormulaType::A;
    // Base damage of formula A.
    float damage = 100;
    // Energy multiplier of formula B.
    float attack = 1;
    // A: full speed factor; B: speed and impulse count as 0.
    bool isIgnoreVelocity = false;
    // React to the own object's collision and trigger notifications.
    bool isSelfCollisionEvent = false;
    // Pipeline stages may overwrite it for all later hits.
    Attribute attribute;

    static void Reflect(engine::TypeBuilder<DamageSource>& t);

    void Start() override;
    void OnCollisionEnter(const engine::Collision& collision) override;
    void OnTriggerEnter(engine::Collider* other) override;

private:
    engine::Vector3 Spin() const;

    std::vector<std::shared_ptr<IDamagePipeline>> damagePipelines;
};

// Implemented by everything that can be damaged; the receiver decides what the damage means.
class IReceiveAttack {
public:
    virtual ~IReceiveAttack() = default;
    // `hitPosition` is absent for trigger hits and area blasts.
    virtual void ReceiveAttack(engine::Rigidbody* rigidbody, float damage,
                               const DamageSource::Attribute& attribute, engine::Collider* hitCollider,
                               std::optional<engine::Vector3> hitPosition) = 0;
};

// A stage that may modify damage and attribute before delivery; none is registered by the game.
class IDamagePipeline {
public:
    virtual ~IDamagePipeline() = default;
    virtual std::pair<float, DamageSource::Attribute> Pipe(float damage,
                                                           const DamageSource::Attribute& attribute) = 0;
};
