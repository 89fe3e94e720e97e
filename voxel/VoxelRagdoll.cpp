/*
 * Runs a jointed figure made of voxel parts, which loses chunks, limbs and finally its life to
 * hits, and which as a boss also throws waves of blocks. Hits enter through ReceiveAttack, which
 * damages one part and may break its joint, while Update compares the clip's time with two marks
 * to form a wave and then throw it. _voxelBlocks holds the wave between those marks, and
 * _currentAttackCount picks its size and, after the last throw, starts the move to phase two.
 * Start has to size the block pool before building it. Coroutines and throw callbacks can outlast
 * the objects they use, so they hold handles and check them again.
 */
#include "voxel/VoxelRagdoll.h"

#include "characters/PidSphere.h"
#include "engine/anim/AnimationClip.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/data/Prefab.h"
#include "engine/data/Reflection.h"
#include "engine/physics/Joint.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/MeshRenderer.h"
#include "engine/tween/Tweens.h"
#include "presentation/CollisionEvent.h"
#include "props/ObjectMaterial.h"
#include "props/ObjectSoundSource.h"
#include "slash/SlashFeedback.h"
#include "voxel/ChunkSelection.h"
#include "voxel/ChunkVoxel.h"
#include "voxel/CrushEffect.h"
#include "voxel/VoxelBlock.h"
#include "voxel/VoxelGenerator.h"

#include <algorithm>
#include <cmath>

// Only settings and the two events are passed on. Pools, collected bodies, the current wave, the
// attack count and the death flag begin at their defaults, so a copy relies on its own Start to
// become usable. A new setting has to be added to this list, or copies silently lose it.
VoxelRagdoll::VoxelRagdoll(const VoxelRagdoll& other)
    : engine::Component(other), IReceiveAttack(other), Corvane::ILevelCompleteCondition(other),
      _type(other._type), _jointContainer(other._jointContainer), _animationType(other._animationType),
      _animationPlayer(other._animationPlayer), _animationClip(other._animationClip),
      breakShakeAmount(other.breakShakeAmount), breakShakeDuration(other.breakShakeDuration),
      breakHitStopDuration(other.breakHitStopDuration), deadHitStopDuration(other.deadHitStopDuration),
      _crashEffectTemplate(other._crashEffectTemplate), _particlePoolCount(other._particlePoolCount),
      _particleEmitCount(other._particleEmitCount), _importantParts(other._importantParts),
      _ignoreSoundParts(other._ignoreSoundParts), onRagdoll(other.onRagdoll),
      _voxelBlockTemplate(other._voxelBlockTemplate), _blockRoot(other._blockRoot),
      _blockSpawnPattern(other._blockSpawnPattern),
      _blockInstansiateWidthRange(other._blockInstansiateWidthRange),
      _blockInstansiateHeightRange(other._blockInstansiateHeightRange),
      _attackMotionStartTime(other._attackMotionStartTime), _attackMotionEndTime(other._attackMotionEndTime),
      _transitionAnimation(other._transitionAnimation), _phase2Animation(other._phase2Animation),
      _phase2Position(other._phase2Position), _blockPoolCount(other._blockPoolCount),
      onComplete(other.onComplete) {}

void VoxelRagdoll::Start() {
    // 1.
    _attackCount = int(_blockSpawnPattern.size());
    // Twice the largest wave lets one wave fly while the next one forms: a pattern of 2, 3, 4
    // gives 2 * 4 = 8 blocks. This overwrites the configured _blockPoolCount, which counts only
    // when the pattern is empty; the check is also needed because max_element of an empty range
    // can't be dereferenced.
    if (_attackCount > 0)
        _blockPoolCount = 2 * *std::max_element(_blockSpawnPattern.begin(), _blockSpawnPattern.end());
    if (std::any_of(_blockSpawnPattern.begin(), _blockSpawnPattern.end(), [](int n) { return n < 1; }))
        engine::Log::Warning(gameObject()->Name() +
                             ": a spawn pattern entry below 1 forms no block, so that attack never ends");
    // 2.
    SetUpPool();
    // 3.
    SetupParts();
    // 4.
    if (AnimationPlayerLite* player = _animationPlayer.Get()) player->Play(_animationClip, _animationType);
}

void VoxelRagdoll::SetUpPool() {
    // 2.1 The crush effects, as a voxel object's.
    _effectPool =
        MakeCrushEffectPool(transform(), _crashEffectTemplate, _particlePoolCount, _particleEmitCount);
    particleBuffer.assign(size_t(std::max(_particleEmitCount, 0)), engine::Particle{});
    // Made before play, so a chunk knocked out in the running level instantiates nothing.
    _effectPool->Prewarm();

    // 2.2 The blocks.
    using BlockHandle = engine::Handle<VoxelBlock>;
    _blockPool = std::make_unique<Corvane::PoPool<BlockHandle>>(_blockPoolCount);
    // Yields an empty handle when the template or the root is missing, or when the copy has no
    // VoxelBlock; such a copy is destroyed so it doesn't linger under the root. The pool's other
    // callbacks and its users therefore test the handle before using it.
    _blockPool->CreateFunction = [this]() -> BlockHandle {
        engine::Transform* root = _blockRoot.Get();
        if (!_voxelBlockTemplate || !root) return {};
        engine::GameObject* copy = _voxelBlockTemplate->Instantiate(root);
        auto* block = copy ? copy->GetComponent<VoxelBlock>() : nullptr;
        if (!block && copy) engine::Destroy(copy);
        return BlockHandle(block);
    };
    // A reused block still stands at its parking place. Bringing it back to the root here gives
    // FormingBlocks a known starting point for its random offset.
    _blockPool->OnGet().Add([this](BlockHandle block) {
        if (!block) return;
        if (engine::Transform* root = _blockRoot.Get()) block->transform()->SetPosition(root->Position());
    });
    _blockPool->OnRelease().Add([](BlockHandle block) {
        if (block) block->transform()->SetPosition(engine::Vector3(PARK_X, 0, 0));
    });
    _blockPool->OnDestroy().Add([](BlockHandle block) {
        if (block) engine::Destroy(block->gameObject());
    });

    // 2.3 Every block exists and is parked before play, so forming a wave creates nothing.
    std::vector<BlockHandle> warm;
    warm.reserve(size_t(std::max(_blockPoolCount, 0)));
    // All blocks are taken before any is returned. Returning each one straight away would let the
    // pool hand out the same block again, and fewer than _blockPoolCount would be created.
    for (int i = 0; i < _blockPoolCount; ++i)
        if (BlockHandle block = _blockPool->Get(); block) warm.push_back(block);
    for (const BlockHandle& block : warm) _blockPool->Release(block);
    _voxelBlocks.reserve(warm.size());
}

// Gathers the bodies that ToRagdoll and the boss transition later release to physics, then fits
// them for collision sounds. Without a container the list stays empty and those later steps move
// no body.
void VoxelRagdoll::SetupParts() {
    _rigidbodies.clear();
    engine::Transform* container = _jointContainer.Get();
    if (!container) return;
    // 3.1
    for (engine::Rigidbody* body : container->gameObject()->GetComponentsInChildren<engine::Rigidbody>())
        _rigidbodies.emplace_back(body);
    // 3.2
    for (const auto& handle : _rigidbodies) {
        engine::GameObject* part = handle->gameObject();
        const bool silent = std::any_of(_ignoreSoundParts.begin(), _ignoreSoundParts.end(),
                                        [part](const auto& h) { return h.Get() == part; });
        // A silent part stays in _rigidbodies and still goes limp with the others; it only gets no
        // sound components.
        if (silent) continue;
        auto* material = part->AddComponent<ObjectMaterial>();
        material->SetMaterialType(ObjectMaterial::Type::Toy);
        material->SetGroupId(SOUND_GROUP_ID);
        auto* relay = part->AddComponent<CollisionEvent>();
        auto* sound = part->AddComponent<ObjectSoundSource>();
        sound->SetObjectMaterial(material);
        // The listener keeps a handle, not the raw pointer, so a collision reported after the
        // sound source is gone does nothing.
        relay->EnterEvent().AddListener(
            [source = engine::Handle<ObjectSoundSource>(sound)](const engine::Collision& collision) {
                if (ObjectSoundSource* s = source.Get()) s->HandleCollisionEnter(collision);
            });
    }
}

void VoxelRagdoll::Update() {
    UpdateAttackClock();
}

// Turns the playing clip into attack cues, at most one wave per pass through the start window. The
// first check also keeps _currentAttackCount a valid index into _blockSpawnPattern, and it ends
// the clock once the whole pattern has been thrown.
void VoxelRagdoll::UpdateAttackClock() {
    if (_type != Type::Boss || _currentAttackCount >= _attackCount) return;
    AnimationPlayerLite* player = _animationPlayer.Get();
    if (!player || !player->IsActiveAnimator()) return;
    const engine::AnimationClipPlayable& playable = player->CurrentClip();
    if (!playable.IsValid() || !playable.GetAnimationClip()) return;
    const double length = playable.GetAnimationClip()->Length();
    // A zero length would make the fmod below return NaN. The fmod folds a looping clip's running
    // time into one pass: at 7.5 seconds in a 3 second clip, t is 1.5.
    if (length <= 0) return;
    // 1.
    const double t = std::fmod(playable.GetTime(), length);
    // 2.
    const bool inStartWindow = std::fabs(t - _attackMotionStartTime) < ATTACK_WINDOW;
    // The window reaches ATTACK_WINDOW to either side of the mark, so several frames can fall
    // inside it. The flag lets just the first of them form a wave and is cleared once the time has
    // left the window, ready for the next loop.
    if (inStartWindow && !_isAttackTriggered) {
        FormingBlocks(_blockSpawnPattern[size_t(_currentAttackCount)]);
        _isAttackTriggered = true;
    } else if (!inStartWindow && _isAttackTriggered) {
        _isAttackTriggered = false;
    }
    // 3. A wave that formed nothing throws nothing and is not counted: it forms again on the next
    // pass, once thrown blocks have come back to the pool.
    if (std::fabs(t - _attackMotionEndTime) < ATTACK_WINDOW && !_voxelBlocks.empty()) {
        // The throw empties _voxelBlocks, so later frames in the same end window don't throw
        // again. It also raises the count, which is why the check comes after it: with three
        // entries the third throw takes the count from 2 to 3 and starts the transition, once,
        // since the clock then stops.
        ShootBlocks();
        if (_currentAttackCount >= _attackCount) {
            transitionStarted = true;
            StartRoutine(CoBossTransitionAnimation());
        }
    }
}

int VoxelRagdoll::FormingBlocks(int amount) {
    const float growTime = _attackMotionEndTime - _attackMotionStartTime;
    int formed = 0;
    for (int i = 0; i < amount; ++i) {
        // 1. An empty pool (earlier waves still in flight) leaves the block out.
        engine::Handle<VoxelBlock> block = _blockPool ? _blockPool->Get() : engine::Handle<VoxelBlock>();
        if (!block) continue;
        engine::Transform* t = block->transform();
        // 2.
        t->Translate(
            engine::Vector3(
                engine::Random::Range(_blockInstansiateWidthRange.x, _blockInstansiateWidthRange.y),
                engine::Random::Range(_blockInstansiateHeightRange.x, _blockInstansiateHeightRange.y), 0.0f),
            true);
        // 3.
        const engine::Vector3 scale = t->LocalScale();
        // The full scale must be read before this line, as it is the target the tween grows back
        // to. A reused block has that scale again only because ShootBlocks completes the growth
        // tween instead of just stopping it.
        t->SetLocalScale(engine::Vector3(0.0f));
        engine::DOScale(t, scale, growTime)->SetEase(engine::Ease::OutBack);
        // 4.
        const engine::Vector3 turn(engine::Random::Range(-360.0f, 360.0f),
                                   engine::Random::Range(-360.0f, 360.0f),
                                   engine::Random::Range(-360.0f, 360.0f));
        // FastBeyond360 keeps the drawn angles as they are: a target of 300 degrees turns the
        // block through 300, not 60 the other way.
        engine::DOLocalRotate(t, turn, growTime, engine::RotateMode::FastBeyond360);
        // 5.
        _voxelBlocks.push_back(block);
        ++formed;
    }
    return formed;
}

void VoxelRagdoll::ShootBlocks() {
    if (_voxelBlocks.empty()) return;
    // A block may finish its flight after this figure is destroyed. The callback therefore
    // captures a handle instead of this, and also checks the pool, which OnDestroy resets; if
    // either is gone the block isn't returned.
    const engine::Handle<VoxelRagdoll> self(this);
    for (const engine::Handle<VoxelBlock>& block : _voxelBlocks) {
        if (!block) continue;
        // The growth ends at its full size before the throw takes the block over.
        engine::DOKill(block->transform(), true);
        block->Shoot(
            [self](VoxelBlock& thrown) {
                if (VoxelRagdoll* owner = self.Get(); owner && owner->_blockPool)
                    owner->_blockPool->Release(engine::Handle<VoxelBlock>(&thrown));
            },
            engine::Handle<engine::GameObject>(gameObject()));
    }
    // From here the blocks belong to their flight and come back through the callback alone. The
    // wave counts as thrown even if some of its blocks had been destroyed and were skipped.
    _voxelBlocks.clear();
    _currentAttackCount += 1;
}

engine::Routine VoxelRagdoll::CoBossTransitionAnimation() {
    // 1.
    co_yield engine::WaitForSeconds(TRANSITION_PAUSE);
    // 2.
    AnimationPlayerLite* player = _animationPlayer.Get();
    if (player) player->Play(_transitionAnimation, AnimationPlayerLite::AnimationType::meshBody);
    const float speed = player ? player->AnimationSpeed() : 1.0f;
    // Jump and wait share this time, so the figure lands as the clip ends: a 3 second clip at
    // speed 1.5 takes 2 seconds. A missing clip or a speed of 0 gives 0 and avoids the division.
    const float d = _transitionAnimation && speed > 0 ? _transitionAnimation->Length() / speed : 0.0f;
    if (engine::Transform* landing = _phase2Position.Get())
        engine::DOJump(transform(), landing->Position(), TRANSITION_JUMP_HEIGHT, 1, d)
            ->SetEase(engine::Ease::InQuad);
    // The parts stay kinematic until the jump is over; released earlier, they would be under
    // physics while the root is still being moved.
    co_yield engine::WaitForSeconds(d);
    // 3.
    for (const auto& handle : _rigidbodies)
        if (engine::Rigidbody* body = handle.Get()) body->SetIsKinematic(false);
    // Fetched again because the player may have been destroyed during the wait, which would leave
    // the old pointer dangling.
    player = _animationPlayer.Get();
    if (player) player->Play(_phase2Animation, AnimationPlayerLite::AnimationType::virtualBody);
    inPhase2 = true;
}

void VoxelRagdoll::ReceiveAttack(engine::Rigidbody* rigidbody, float damage, const DamageSource::Attribute&,
                                 engine::Collider* hitCollider, std::optional<engine::Vector3> hitPosition) {
    // 1.
    const std::optional<ChunkHit> hit = SelectChunk(damage, DAMAGE_THRESHOLD, hitCollider, hitPosition);
    // A rejected hit leaves no trace: no chunk is lost and a mob keeps its animation.
    if (!hit) return;
    // 2.
    if (_type == Type::Mob) ToRagdoll();
    // 3.
    const ImpactFrame frame = ComputeImpactFrame(*hit->renderer, hit->hitPosition);
    hit->chunk->gameObject()->SetActive(false);
    StartRoutine(
        CoPlayCrushEffect(engine::Handle<ChunkVoxel>(hit->chunk), frame.setPosition, frame.direction));
    // 4.
    VoxelGenerator* part = hit->generator;
    // An ordinary hit costs one point, matching the one chunk it hides. From CRUSHING_DAMAGE
    // upwards the full damage is subtracted, so a single blow can finish a part that has most of
    // its chunks left; Break then hides the rest.
    part->Damage(damage >= CRUSHING_DAMAGE ? damage : 1.0f);
    // 5.
    if (part->HasBroken()) {
        BreakJoint(rigidbody);
        part->Break();
        if (IsImportant(part)) HandleDead();
    }
}

// The arguments are taken by value because the coroutine goes on after ReceiveAttack has returned,
// when references to its locals would be invalid.
engine::Routine VoxelRagdoll::CoPlayCrushEffect(engine::Handle<ChunkVoxel> chunkVoxel,
                                                engine::Vector3 setPosition, engine::Vector3 direction) {
    engine::ParticleSystem* taken = _effectPool ? _effectPool->Get() : nullptr;
    if (!taken) co_return;
    engine::Handle<engine::ParticleSystem> effect(taken);
    PlaceAndPlay(*taken, setPosition, direction);

    co_yield engine::NextFrame{};

    if (effect) RecolourParticles(*effect, chunkVoxel.Get(), particleBuffer);

    co_yield engine::WaitUntil([effect] { return !effect || !effect->IsAlive(true); });

    // The raw pointer is used again only after the handle has shown that the effect still exists.
    // The pool is checked too, since the figure may have been torn down during the wait.
    if (effect && _effectPool) _effectPool->Release(taken);
}

void VoxelRagdoll::BreakJoint(engine::Rigidbody* rigidbody) {
    engine::Joint* joint = rigidbody ? rigidbody->GetComponent<engine::Joint>() : nullptr;
    // A struck body without a joint has nothing to cut, so there is no camera shake or hit stop
    // either, though the part itself still breaks.
    if (!joint) return;
    if (auto* pid = rigidbody->GetComponent<PidSphere>()) pid->SetEnabled(false);
    // The physics engine breaks it on its next step.
    joint->SetBreakForce(0);
    // Force and torque limits both go to zero, so either kind of load can part the joint.
    joint->SetBreakTorque(0);
    SlashFeedback::Current().ShakeCamera(breakShakeDuration, breakShakeAmount);
    SlashFeedback::Current().HitStop(breakHitStopDuration);
}

// Hands the body from animation to physics. The animator is stopped before the bodies turn dynamic
// so the two don't drive the same parts, and listeners are called last, when the parts are already
// loose. With no active animator nothing happens, listeners included.
void VoxelRagdoll::ToRagdoll() {
    AnimationPlayerLite* player = _animationPlayer.Get();
    if (!player || !player->IsActiveAnimator()) return;
    player->Stop();
    player->StopAnimator();
    for (const auto& handle : _rigidbodies)
        if (engine::Rigidbody* body = handle.Get()) {
            body->SetIsKinematic(false);
            body->SetUseGravity(true);
        }
    onRagdoll.Invoke();
}

void VoxelRagdoll::HandleDead() {
    if (_isDead) return;
    // Set before the listeners run, so a second important part breaking, or a listener that leads
    // back here, can't report completion twice.
    _isDead = true;
    SlashFeedback::Current().HitStop(deadHitStopDuration);
    onComplete.Invoke();
}

// Compares by identity. The handle of a destroyed part yields null and so can't match the live
// part passed in.
bool VoxelRagdoll::IsImportant(const VoxelGenerator* part) const {
    return std::any_of(_importantParts.begin(), _importantParts.end(),
                       [part](const auto& h) { return h.Get() == part; });
}

void VoxelRagdoll::OnDestroy() {
    // Stops a transition jump that may still be moving this transform.
    engine::DOKill(transform());
    if (_effectPool) _effectPool->Dispose();
    _effectPool.reset();
    if (_blockPool) _blockPool->Dispose();
    _blockPool.reset();
    _rigidbodies.clear();
    _rigidbodies.shrink_to_fit();
    _voxelBlocks.clear();
    _voxelBlocks.shrink_to_fit();
    onRagdoll.RemoveAllListeners();
}

// Names here are separate from the members: onComplete is registered as "OnComplete", so renaming
// a member doesn't call for changing its string. ToRagdoll is registered as well, which makes it
// reachable by name and not just through ReceiveAttack.
void VoxelRagdoll::Reflect(engine::TypeBuilder<VoxelRagdoll>& t) {
    t.Field("_type", &VoxelRagdoll::_type)
        .Field("_jointContainer", &VoxelRagdoll::_jointContainer)
        .Field("_animationType", &VoxelRagdoll::_animationType)
        .Field("_animationPlayer", &VoxelRagdoll::_animationPlayer)
        .Field("_animationClip", &VoxelRagdoll::_animationClip)
        .Field("breakShakeAmount", &VoxelRagdoll::breakShakeAmount, engine::NOT_NEGATIVE)
        .Field("breakShakeDuration", &VoxelRagdoll::breakShakeDuration, engine::NOT_NEGATIVE)
        .Field("breakHitStopDuration", &VoxelRagdoll::breakHitStopDuration, engine::NOT_NEGATIVE)
        .Field("deadHitStopDuration", &VoxelRagdoll::deadHitStopDuration, engine::NOT_NEGATIVE)
        .Field("_crashEffectTemplate", &VoxelRagdoll::_crashEffectTemplate)
        .Field("_particlePoolCount", &VoxelRagdoll::_particlePoolCount, engine::NOT_NEGATIVE)
        .Field("_particleEmitCount", &VoxelRagdoll::_particleEmitCount, engine::NOT_NEGATIVE)
        .Field("_importantParts", &VoxelRagdoll::_importantParts)
        .Field("_ignoreSoundParts", &VoxelRagdoll::_ignoreSoundParts)
        .Field("onRagdoll", &VoxelRagdoll::onRagdoll)
        .Field("_voxelBlockTemplate", &VoxelRagdoll::_voxelBlockTemplate)
        .Field("_blockRoot", &VoxelRagdoll::_blockRoot)
        .Field("_blockSpawnPattern", &VoxelRagdoll::_blockSpawnPattern)
        .Field("_blockInstansiateWidthRange", &VoxelRagdoll::_blockInstansiateWidthRange)
        .Field("_blockInstansiateHeightRange", &VoxelRagdoll::_blockInstansiateHeightRange)
        .Field("_attackMotionStartTime", &VoxelRagdoll::_attackMotionStartTime, engine::NOT_NEGATIVE)
        .Field("_attackMotionEndTime", &VoxelRagdoll::_attackMotionEndTime, engine::NOT_NEGATIVE)
        .Field("_transitionAnimation", &VoxelRagdoll::_transitionAnimation)
        .Field("_phase2Animation", &VoxelRagdoll::_phase2Animation)
        .Field("_phase2Position", &VoxelRagdoll::_phase2Position)
        .Field("_blockPoolCount", &VoxelRagdoll::_blockPoolCount, engine::NOT_NEGATIVE)
        .Field("OnComplete", &VoxelRagdoll::onComplete)
        .Method("ToRagdoll", &VoxelRagdoll::ToRagdoll);
}
