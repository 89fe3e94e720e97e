/*
 * Flies a block at the camera and takes it apart when it is hit. Shoot builds one sequence of jump
 * and spin, whose completion restores the chunks and reports the end of the throw. ReceiveAttack
 * starts CoCrush, which switches off the chunk, charges its generator, waits for the effect and
 * then ends the throw through Hide. The sequence's callbacks read the completion and owner from
 * members, so both are set before it plays.
 */
#include "voxel/VoxelBlock.h"

#include "engine/core/GameObject.h"
#include "engine/core/Random.h"
#include "engine/data/Reflection.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"
#include "engine/tween/Sequence.h"
#include "engine/tween/Tweens.h"
#include "voxel/ChunkSelection.h"
#include "voxel/ChunkVoxel.h"
#include "voxel/CrushEffect.h"
#include "voxel/VoxelGenerator.h"

// The particle buffer also starts empty in a copy and is sized by the copy's own Awake.
VoxelBlock::VoxelBlock(const VoxelBlock& other)
    : engine::Component(other), IReceiveAttack(other), IPlayerProjectile(other), particle(other.particle),
      heightRange(other.heightRange) {}

void VoxelBlock::Awake() {
    engine::ParticleSystem* effect = particle.Get();
    if (!effect) return;
    // A negative cap counts as zero; with an empty buffer RecolourParticles returns at once.
    particleBuffer.assign(static_cast<size_t>(std::max(effect->main.maxParticles, 0)), engine::Particle{});
    effect->Reserve();
}

void VoxelBlock::Shoot(ThrowDone onComplete, engine::Handle<engine::GameObject> owner) {
    const engine::Camera* camera = engine::Camera::Main();
    // The target is fixed at the moment of the throw and does not follow the camera. Without a
    // main camera the block jumps on the spot.
    const engine::Vector3 target = camera ? camera->transform()->Position() : transform()->Position();

    const int duration = engine::Random::Range(3, 7);
    const engine::Vector3 spin(engine::Random::Range(-360, 360), engine::Random::Range(-360, 360),
                               engine::Random::Range(-360, 360));
    const float height = engine::Random::Range(heightRange.x, heightRange.y);

    // A throw still running is dropped, so two never steer one block.
    if (_moveSequence && _moveSequence->IsActive()) _moveSequence->Kill(false);
    // The completion of a dropped throw is replaced here without being called.
    _onThrowDone = std::move(onComplete);
    _throwOwner = owner;
    // A handle whose object was destroyed tests false just like one that was never set. The flag
    // tells them apart, so a throw without an owner is not killed.
    _throwHasOwner = static_cast<bool>(owner);
    auto sequence = engine::Sequence::Create();
    sequence->Append(engine::DOJump(transform(), target, height, 1, float(duration)));
    // Inserted at time 0, the spin runs alongside the jump; appended, it would start only after
    // the landing.
    sequence->Insert(
        0, engine::DOLocalRotate(transform(), spin, float(duration), engine::RotateMode::FastBeyond360));
    sequence->OnComplete([this] {
        if (auto* generator = gameObject()->GetComponentInChildren<VoxelGenerator>()) generator->Reset();
        // Taken out first: the completion may throw the block again.
        ThrowDone done = std::move(_onThrowDone);
        // A moved-from std::function is left in an unspecified state, so it is emptied explicitly.
        _onThrowDone = nullptr;
        if (done) done(*this);
    });
    // The callback takes a raw pointer because a shared one, stored inside the sequence itself,
    // would keep the sequence alive in a cycle.
    if (_throwHasOwner) {
        // The sequence is alive while it calls its own update.
        sequence->OnUpdate([this, s = sequence.get()] {
            if (_throwOwner) return;
            s->Kill(false);
        });
    }
    _moveSequence = sequence;
    _moveSequence->Play();
}

void VoxelBlock::ReceiveAttack(engine::Rigidbody*, float damage, const DamageSource::Attribute&,
                               engine::Collider* hitCollider, std::optional<engine::Vector3> hitPosition) {
    const std::optional<ChunkHit> hit = SelectChunk(damage, DAMAGE_THRESHOLD, hitCollider, hitPosition);
    if (!hit) return;
    // The routine outlives this call, so it gets handles that it can test again instead of raw
    // pointers.
    StartRoutine(CoCrush(engine::Handle<ChunkVoxel>(hit->chunk),
                         engine::Handle<engine::MeshRenderer>(hit->renderer),
                         engine::Handle<VoxelGenerator>(hit->generator), hit->hitPosition));
}

engine::Routine VoxelBlock::CoCrush(engine::Handle<ChunkVoxel> chunkData,
                                    engine::Handle<engine::MeshRenderer> chunkRenderer,
                                    engine::Handle<VoxelGenerator> part, engine::Vector3 hitPosition) {
    if (!chunkData || !chunkRenderer || !part) co_return;
    const ImpactFrame frame = ComputeImpactFrame(*chunkRenderer, hitPosition);

    chunkData->gameObject()->SetActive(false);

    // A crushed chunk costs one hit point whatever the attack's damage, matching the one point
    // GenerateChunks grants for each chunk.
    part->Damage(1);
    // HasBroken: a generator without chunks never divides by zero.
    if (part->HasBroken()) part->Break();

    co_yield engine::WaitForRoutine(CoPlayCrushEffect(chunkData, frame.setPosition, frame.direction));

    Hide();
}

engine::Routine VoxelBlock::CoPlayCrushEffect(engine::Handle<ChunkVoxel> chunkVoxel,
                                              engine::Vector3 setPosition, engine::Vector3 direction) {
    engine::Handle<engine::ParticleSystem> effect = particle;
    if (!effect) co_return;
    effect->gameObject()->SetActive(true);
    PlaceAndPlay(*effect, setPosition, direction);

    // The effect has only just started; a frame's wait gives it time to emit particles that can be
    // recoloured.
    co_yield engine::NextFrame{};

    if (effect) RecolourParticles(*effect, chunkVoxel.Get(), particleBuffer);

    // The handle is tested as well, so an effect destroyed while playing ends the wait.
    co_yield engine::WaitUntil([effect] { return !effect || !effect->IsAlive(true); });

    if (effect) effect->gameObject()->SetActive(false);
}

bool VoxelBlock::Hide() {
    if (!_moveSequence || !_moveSequence->IsActive()) {
        _moveSequence.reset();
        return false;
    }
    // Forgotten first: the completion may throw the block again.
    std::shared_ptr<engine::Sequence> sequence = std::move(_moveSequence);
    // The local pointer keeps the sequence alive while its completion runs, even if that stores a
    // new throw in _moveSequence.
    sequence->Complete();
    return true;
}

void VoxelBlock::OnDestroy() {
    // A throw must not drive, nor complete into, a destroyed block.
    if (_moveSequence) _moveSequence->Kill(false);
    _moveSequence.reset();
    _onThrowDone = nullptr;
}

void VoxelBlock::Reflect(engine::TypeBuilder<VoxelBlock>& t) {
    t.Field("particle", &VoxelBlock::particle)
        .Field("heightRange", &VoxelBlock::heightRange)
        .Method("Hide", &VoxelBlock::Hide);
}
