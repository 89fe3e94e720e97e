// The playable slash man's chain: releases the links into the simulation, scaled by the drag, for
// the length of a slash and freezes them back into their rest pose afterwards. Hard link hits
// raise the impact particles, ground dust and crack and a look-at announcement; the playable has
// no camera shake, sound, vibration or hit stop.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Math.h"

#include <vector>

namespace engine {
class ParticleSystem;
struct Collision;
template <class T>
class TypeBuilder;
} // namespace engine

class PlayableChain;

class PlayableChainSystem : public engine::Component {
public:
    void Activate(float dragRatio);
    void Deactivate();
    void HandleCollisionEnter(const engine::Collision& collision);
    // Pulls every joint opened past maxJointStretch back to that length, keeping the speeds.
    void KeepLength();

    engine::ParticleSystem* CrackEffect() const;
    void SetCrackEffect(engine::ParticleSystem* effect);
    bool IsActive() const { return active; }

    // The links, in order.
    std::vector<engine::Handle<PlayableChain>> list;
    // Each optional: an effect that is not set is skipped.
    engine::Handle<engine::ParticleSystem> impactEffect;
    engine::Handle<engine::ParticleSystem> groundEffect;
    // Share of the link pitch a joint may open while active; 0 leaves it to the solver.
    float maxJointStretch = 0.0f;

    static void Reflect(engine::TypeBuilder<PlayableChainSystem>& t);

    void Awake() override;
    void FixedUpdate() override;
    void LateUpdate() override;

private:
    // True from Activate to Deactivate, while the links are loose in the simulation.
    bool active = false;
    engine::Handle<engine::ParticleSystem> crackEffect;
    // Each link's rest pose and gravity flag, recorded when the chain system wakes.
    std::vector<engine::Vector3> initialPositions;
    std::vector<engine::Quaternion> initialRotations;
    std::vector<bool> initialUseGravity;
};
