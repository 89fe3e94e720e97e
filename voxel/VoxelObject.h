// A voxel prop standing in the level: a strong hit knocks out the touched chunk with a burst of
// particles in the chunk's colours; when too few chunks remain the whole figure vanishes.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Routine.h"
#include "engine/render/ParticleSystem.h"
#include "framework/PoPool.h"
#include "props/DamageSource.h"

#include <memory>
#include <vector>

namespace engine {
class Prefab;
template <class T>
class TypeBuilder;
} // namespace engine
class ChunkVoxel;

class VoxelObject : public engine::Component, public IReceiveAttack {
public:
    static constexpr float DAMAGE_THRESHOLD = 50.0f;

    VoxelObject() = default;
    // A copy takes the settings; its pool is made when it wakes.
    VoxelObject(const VoxelObject& other);

    void SetUpPool();
    void ReceiveAttack(engine::Rigidbody* rigidbody, float damage, const DamageSource::Attribute& attribute,
                       engine::Collider* hitCollider, std::optional<engine::Vector3> hitPosition) override;
    engine::Routine CoPlayCrushEffect(engine::Handle<ChunkVoxel> chunkVoxel, engine::Vector3 setPosition,
                                      engine::Vector3 direction);

    Corvane::PoPool<engine::ParticleSystem*>* ParticlePool() { return _particlePool.get(); }

    // Template of the chunk crush effect; it needs at least one burst.
    std::shared_ptr<engine::Prefab> _crashEffectTemplate;
    // At most this many crush effects exist at once.
    int _particlePoolCount = 5;
    // Particles per crush effect.
    int _particleEmitCount = 10;

    static void Reflect(engine::TypeBuilder<VoxelObject>& t);

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    std::unique_ptr<Corvane::PoPool<engine::ParticleSystem*>> _particlePool;
    // Live particles of one effect while they are recoloured; sized once, at set-up.
    std::vector<engine::Particle> particleBuffer;
};
