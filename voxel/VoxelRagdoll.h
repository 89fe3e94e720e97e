// A voxel character: rigid-body parts joined by joints, each made of voxel figures. A mob goes limp
// on its first accepted hit; a boss keeps animating, forms blocks around a root point in its attack
// clip and throws them at the camera wave by wave, then jumps to a second spot and fights on driven
// by physics. Breaking an important part kills it, which counts as one level completion.
#pragma once

#include "characters/AnimationPlayerLite.h"
#include "engine/core/Component.h"
#include "engine/core/Routine.h"
#include "engine/data/Event.h"
#include "engine/render/ParticleSystem.h"
#include "framework/LevelContracts.h"
#include "framework/PoPool.h"
#include "props/DamageSource.h"

#include <memory>
#include <vector>

namespace engine {
class AnimationClip;
class Prefab;
class Transform;
template <class T>
class TypeBuilder;
} // namespace engine
class ChunkVoxel;
class VoxelBlock;
class VoxelGenerator;

class VoxelRagdoll : public engine::Component,
                     public IReceiveAttack,
                     public Corvane::ILevelCompleteCondition {
public:
    enum class Type { Boss = 0, Mob = 1 };

    static constexpr float DAMAGE_THRESHOLD = 50.0f;
    // A hit this strong takes its own size off the part's hit points instead of one.
    static constexpr float CRUSHING_DAMAGE = 10000.0f;
    // Half the width of the clip windows in which blocks form and are thrown (s).
    static constexpr double ATTACK_WINDOW = 0.1;
    static constexpr float TRANSITION_PAUSE = 1.0f;
    static constexpr float TRANSITION_JUMP_HEIGHT = 15.0f;
    static constexpr int SOUND_GROUP_ID = 1234;
    // Where idle blocks wait, far outside the play area.
    static constexpr float PARK_X = -2000.0f;

    VoxelRagdoll() = default;
    // A copy takes the settings; its pools and parts are made when it starts.
    VoxelRagdoll(const VoxelRagdoll& other);

    void ReceiveAttack(engine::Rigidbody* rigidbody, float damage, const DamageSource::Attribute& attribute,
                       engine::Collider* hitCollider, std::optional<engine::Vector3> hitPosition) override;
    engine::Event<>& OnComplete() override { return onComplete; }

    // Forms up to `amount` blocks and returns how many the pool gave.
    int FormingBlocks(int amount);
    void ShootBlocks();
    engine::Routine CoBossTransitionAnimation();
    void SetUpPool();
    void SetupParts();
    engine::Routine CoPlayCrushEffect(engine::Handle<ChunkVoxel> chunkVoxel, engine::Vector3 setPosition,
                                      engine::Vector3 direction);
    void BreakJoint(engine::Rigidbody* rigidbody);
    void ToRagdoll();
    void HandleDead();

    bool IsDead() const { return _isDead; }
    int AttackCount() const { return _attackCount; }
    int CurrentAttackCount() const { return _currentAttackCount; }
    int BlockPoolCount() const { return _blockPoolCount; }
    bool IsInPhase2() const { return inPhase2; }
    bool IsTransitionStarted() const { return transitionStarted; }
    const std::vector<engine::Handle<VoxelBlock>>& FormedBlocks() const { return _voxelBlocks; }
    const std::vector<engine::Handle<engine::Rigidbody>>& Rigidbodies() const { return _rigidbodies; }
    Corvane::PoPool<engine::Handle<VoxelBlock>>* BlockPool() { return _blockPool.get(); }
    Corvane::PoPool<engine::ParticleSystem*>* EffectPool() { return _effectPool.get(); }

    Type _type = Type::Boss;
    // Root under which every body part lies.
    engine::Handle<engine::Transform> _jointContainer;
    AnimationPlayerLite::AnimationType _animationType = AnimationPlayerLite::AnimationType::meshBody;
    engine::Handle<AnimationPlayerLite> _animationPlayer;
    // First animation, and the boss's attack loop.
    std::shared_ptr<const engine::AnimationClip> _animationClip;
    // Camera shake and hit stop when a part is torn off, and the hit stop at death.
    float breakShakeAmount = 1;
    float breakShakeDuration = 0.1f;
    float breakHitStopDuration = 0.05f;
    float deadHitStopDuration = 0.3f;
    // Chunk crush effect; it needs at least one burst.
    std::shared_ptr<engine::Prefab> _crashEffectTemplate;
    int _particlePoolCount = 5;
    int _particleEmitCount = 10;
    // Parts whose breaking kills the character.
    std::vector<engine::Handle<VoxelGenerator>> _importantParts;
    // Bodies that get no impact sound.
    std::vector<engine::Handle<engine::GameObject>> _ignoreSoundParts;
    // Raised when a mob goes limp.
    engine::Event<> onRagdoll;
    // Block to form and throw; a boss without one forms nothing.
    std::shared_ptr<engine::Prefab> _voxelBlockTemplate;
    // Parent and spawn point of the blocks.
    engine::Handle<engine::Transform> _blockRoot;
    // Blocks formed in each attack, one entry per attack; empty: the boss never attacks.
    std::vector<int> _blockSpawnPattern;
    // Random x and y offsets (min, max) of a formed block.
    engine::Vector2 _blockInstansiateWidthRange{0.0f, 0.0f};
    engine::Vector2 _blockInstansiateHeightRange{0.0f, 0.0f};
    // Times within the attack clip (s) at which blocks form and are thrown.
    float _attackMotionStartTime = 0;
    float _attackMotionEndTime = 0;
    // The jump to the second phase, the second phase's clip and where the boss lands.
    std::shared_ptr<const engine::AnimationClip> _transitionAnimation;
    std::shared_ptr<const engine::AnimationClip> _phase2Animation;
    engine::Handle<engine::Transform> _phase2Position;
    // Capacity of the block pool; twice the largest pattern entry once set up.
    int _blockPoolCount = 0;
    engine::Event<> onComplete;

    static void Reflect(engine::TypeBuilder<VoxelRagdoll>& t);

    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    void UpdateAttackClock();
    bool IsImportant(const VoxelGenerator* part) const;

    std::unique_ptr<Corvane::PoPool<engine::ParticleSystem*>> _effectPool;
    // Handles: a block destroyed by anything but the pool reads as missing, never dangles.
    std::unique_ptr<Corvane::PoPool<engine::Handle<VoxelBlock>>> _blockPool;
    std::vector<engine::Handle<engine::Rigidbody>> _rigidbodies;
    bool _isDead = false;
    // Formed and not yet thrown.
    std::vector<engine::Handle<VoxelBlock>> _voxelBlocks;
    // Blocks were formed in the current pass through the start window.
    bool _isAttackTriggered = false;
    int _attackCount = 0;
    // Waves thrown so far; a wave that formed no block is not one.
    int _currentAttackCount = 0;
    bool transitionStarted = false;
    bool inPhase2 = false;
    // Live particles of one effect while they are recoloured; sized once, at set-up.
    std::vector<engine::Particle> particleBuffer;
};
