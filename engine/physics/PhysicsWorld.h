// The physics simulation of one scene, as a scene system: steps in each fixed step, then
// sends collision, trigger and joint-break callbacks; writes interpolated poses before the
// updates. Created on demand by the first body, collider or joint of a scene.
#pragma once

#include "engine/core/Scene.h"
#include "engine/physics/PhysicsTypes.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace engine {

class Collider;
class Joint;
class Rigidbody;

class PhysicsWorld final : public SceneSystem {
public:
    PhysicsWorld();
    ~PhysicsWorld() override;

    // The scene's world, created when it has none.
    static PhysicsWorld* Get(Scene* scene);

    Vector3 Gravity() const;
    void SetGravity(const Vector3& gravity);

    bool Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit, float maxDistance,
                 uint32_t layerMask, QueryTriggerInteraction triggers);
    bool SphereCast(const Vector3& origin, float radius, const Vector3& direction, RaycastHit& hit,
                    float maxDistance, uint32_t layerMask, QueryTriggerInteraction triggers);
    int OverlapSphere(const Vector3& position, float radius, std::span<Collider*> results, uint32_t layerMask,
                      QueryTriggerInteraction triggers);

    // Builds what was added or changed since the last step, so that queries see it.
    void FlushPending();
    // Runs one step by hand (tests, benchmarks); the scene calls OnFixedStep itself.
    void Simulate(float dt);
    // Wall time spent stepping so far, the callbacks to the game excluded (the frame cost's
    // physics share).
    double SimulationSeconds() const;
    int BodyCount() const;
    // Every body the world steps (enabled, on active objects), in no particular order.
    void GetBodies(std::vector<Rigidbody*>& out) const;
    int ContactPairCount() const;
    // Called as a level starts: keeps a spare record, and room in the world's lists, for every
    // body, collider and joint of the scene not simulated yet (pooled rigs, effects, blocks), so
    // that switching them on in the running level allocates no record.
    void KeepRoomForInactive(const Scene& scene);

    int Order() const override { return -100; }
    void OnFixedStep(float dt) override;
    void OnBeforeUpdate() override;
    void OnComponentDestroyed(Component* component) override;

    // Component plumbing.
    void AddBody(Rigidbody* body);
    void RemoveBody(Rigidbody* body);
    // Mass, kinematic, gravity, drag or detection mode changed: applied at once.
    void BodyChanged(Rigidbody* body);
    void AddCollider(Collider* collider);
    void RemoveCollider(Collider* collider);
    void ColliderChanged(Collider* collider);
    void AddJoint(Joint* joint);
    void RemoveJoint(Joint* joint);
    void JointChanged(Joint* joint, bool frames);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace engine
