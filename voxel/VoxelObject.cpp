/*
 * Answers a strong hit by hiding the struck chunk, starting a coroutine that plays a pooled
 * particle burst at the spot, and charging the hit to the chunk's generator, which may then break
 * the whole figure. Awake must build the pool and the particle buffer before Start can prewarm it
 * and hits can draw on it. OnDestroy drops the pool, so the coroutine checks what it holds again
 * after its waits.
 */
#include "voxel/VoxelObject.h"

#include "engine/core/GameObject.h"
#include "engine/data/Prefab.h"
#include "engine/data/Reflection.h"
#include "voxel/ChunkSelection.h"
#include "voxel/ChunkVoxel.h"
#include "voxel/CrushEffect.h"
#include "voxel/VoxelGenerator.h"

VoxelObject::VoxelObject(const VoxelObject& other)
    : engine::Component(other), IReceiveAttack(other), _crashEffectTemplate(other._crashEffectTemplate),
      _particlePoolCount(other._particlePoolCount), _particleEmitCount(other._particleEmitCount) {}

void VoxelObject::Awake() {
    SetUpPool();
}

// The crush effects exist before play, so knocking out a chunk in the running level instantiates
// nothing.
void VoxelObject::Start() {
    if (_particlePool) _particlePool->Prewarm();
}

void VoxelObject::SetUpPool() {
    _particlePool =
        MakeCrushEffectPool(transform(), _crashEffectTemplate, _particlePoolCount, _particleEmitCount);
    // The clamp matters because a negative count cast to size_t would ask for a huge buffer.
    particleBuffer.assign(static_cast<size_t>(std::max(_particleEmitCount, 0)), engine::Particle{});
}

void VoxelObject::ReceiveAttack(engine::Rigidbody*, float damage, const DamageSource::Attribute&,
                                engine::Collider* hitCollider, std::optional<engine::Vector3> hitPosition) {
    const std::optional<ChunkHit> hit = SelectChunk(damage, DAMAGE_THRESHOLD, hitCollider, hitPosition);
    if (!hit) return;
    const ImpactFrame frame = ComputeImpactFrame(*hit->renderer, hit->hitPosition);

    hit->chunk->gameObject()->SetActive(false);
    StartRoutine(
        CoPlayCrushEffect(engine::Handle<ChunkVoxel>(hit->chunk), frame.setPosition, frame.direction));
    // One point per chunk, however far the damage exceeds the threshold.
    hit->generator->Damage(1);
    if (hit->generator->HasBroken()) hit->generator->Break();
}

engine::Routine VoxelObject::CoPlayCrushEffect(engine::Handle<ChunkVoxel> chunkVoxel,
                                               engine::Vector3 setPosition, engine::Vector3 direction) {
    engine::ParticleSystem* taken = _particlePool ? _particlePool->Get() : nullptr;
    // With no effect to be had the chunk still vanishes and still counts; only the burst is left
    // out.
    if (!taken) co_return;
    engine::Handle<engine::ParticleSystem> effect(taken);
    PlaceAndPlay(*taken, setPosition, direction);

    co_yield engine::NextFrame{};

    // All running effects share particleBuffer. That works because the coroutine never suspends
    // while the buffer is in use.
    if (effect) RecolourParticles(*effect, chunkVoxel.Get(), particleBuffer);

    co_yield engine::WaitUntil([effect] { return !effect || !effect->IsAlive(true); });

    if (effect && _particlePool) _particlePool->Release(taken);
}

void VoxelObject::OnDestroy() {
    if (_particlePool) _particlePool->Dispose();
    _particlePool.reset();
}

void VoxelObject::Reflect(engine::TypeBuilder<VoxelObject>& t) {
    t.Field("_crashEffectTemplate", &VoxelObject::_crashEffectTemplate)
        .Field("_particlePoolCount", &VoxelObject::_particlePoolCount, engine::NOT_NEGATIVE)
        .Field("_particleEmitCount", &VoxelObject::_particleEmitCount, engine::NOT_NEGATIVE);
}
