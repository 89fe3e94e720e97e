// The slash man's chain as a slash module: releases the links into the simulation, scaled by the
// drag, for the length of a slash and freezes them back into their rest pose afterwards. Adds the
// impact feedback of hard link hits: particles, ground dust and crack, shake, sound, vibration,
// a hit stop on strong object hits and a look-at announcement for the characters' heads.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "slash/ISlashModule.h"

#include <string>
#include <vector>

namespace engine {
class ParticleSystem;
struct Collision;
template <class T>
class TypeBuilder;
} // namespace engine

class Chain;

class ChainSystem : public engine::Component, public ISlashModule {
public:
    // Strings made once: a name longer than the short-string buffer would allocate at every hit.
    static inline const std::string HIT_SOUND = "Lab/chain-hit4";
    static inline const std::string IMPACT_SOUND = "Lab/chain-impact2";
    static constexpr const char* GROUND_LAYER_NAME = "Ground";
    // Slower impacts make no feedback at all.
    static constexpr float MIN_IMPACT_VELOCITY = 16.0f;
    // Ground hits at least this hard raise dust and crack the ground.
    static constexpr float HARD_GROUND_VELOCITY = 32.0f;
    // Every counted object hit freezes the action for a moment: the shortest hit stop at the
    // slowest counted hit, the longest from a hard hit's speed on; ground hits never do.
    static constexpr float MIN_HIT_STOP = 0.04f;
    static constexpr float MAX_HIT_STOP = 0.12f;

    // What one impact produces; worked out apart from the effects so it can be checked alone.
    struct ImpactFeedback {
        bool counted = false;
        bool groundEffects = false;
        bool sounds = false;
        float shakeAmount = 0;
        float lookAtStrength = 0;
        // Seconds of hit stop; 0 for none.
        float hitStop = 0;
    };
    static ImpactFeedback FeedbackFor(float velocityY, bool onGround);
    // Uniform link scale for a drag.
    static float LinkScaleOf(float dragRatio) { return dragRatio * 2.0f + 1.5f; }

    void Activate(float dragRatio) override;
    void Deactivate() override;
    void HandleCollisionEnter(const engine::Collision& collision);
    // Walks the links from the hand out and pulls every joint that opened past
    // maxJointStretch back to that length; speeds are kept, so hits land as hard.
    void KeepLength();
    // The widest joint opening now, as a share of the link pitch.
    float WorstJointStretch() const;

    engine::ParticleSystem* CrackEffect() const { return crackEffect.Get(); }
    void SetCrackEffect(engine::ParticleSystem* effect) { crackEffect = effect; }
    size_t LinkCount() const { return list.size(); }

    // The links, in order.
    std::vector<engine::Handle<Chain>> list;
    // Emitted at every counted impact.
    engine::Handle<engine::ParticleSystem> impactEffect;
    // Emitted at hard ground impacts.
    engine::Handle<engine::ParticleSystem> groundEffect;
    // Share of the link pitch a joint may open while active before the chain pulls it shut; the
    // solver alone lets a fast swing stretch the chain by whole links. 0 leaves it to the solver.
    float maxJointStretch = 0.0f;

    static void Reflect(engine::TypeBuilder<ChainSystem>& t);

    void Awake() override;
    void FixedUpdate() override;
    void LateUpdate() override;

private:
    // True from Activate to Deactivate, while the links are loose in the simulation.
    bool active = false;
    // Given by the slash manager when it creates the rig.
    engine::Handle<engine::ParticleSystem> crackEffect;
    // Each link's rest pose and gravity flag, recorded when the chain system is created.
    std::vector<engine::Vector3> initialPositions;
    std::vector<engine::Quaternion> initialRotations;
    std::vector<bool> initialUseGravity;
};
