// A small voxel projectile a boss forms and throws at the camera: it flies a jump arc while
// spinning, and a weak chain hit smashes it in flight, which ends the throw early.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Routine.h"
#include "engine/render/ParticleSystem.h"
#include "props/DamageSource.h"
#include "slash/Player.h"

#include <functional>
#include <memory>
#include <vector>

namespace engine {
class MeshRenderer;
class Sequence;
template <class T>
class TypeBuilder;
} // namespace engine
class ChunkVoxel;
class VoxelGenerator;

class VoxelBlock : public engine::Component, public IReceiveAttack, public IPlayerProjectile {
public:
    static constexpr float DAMAGE_THRESHOLD = 10.0f;

    VoxelBlock() = default;
    // A copy takes the settings, never the original's throw.
    VoxelBlock(const VoxelBlock& other);

    // Runs with the block when its throw ends.
    using ThrowDone = std::function<void(VoxelBlock&)>;

    // Throws the block at the main camera; `onComplete` (may be empty) runs when the throw ends,
    // by arrival or because the block was smashed. With an owner (the character that threw it), the
    // throw is killed without completing once the owner is destroyed.
    void Shoot(ThrowDone onComplete, engine::Handle<engine::GameObject> owner = {});
    void ReceiveAttack(engine::Rigidbody* rigidbody, float damage, const DamageSource::Attribute& attribute,
                       engine::Collider* hitCollider, std::optional<engine::Vector3> hitPosition) override;
    engine::Routine CoCrush(engine::Handle<ChunkVoxel> chunkData,
                            engine::Handle<engine::MeshRenderer> chunkRenderer,
                            engine::Handle<VoxelGenerator> part, engine::Vector3 hitPosition);
    engine::Routine CoPlayCrushEffect(engine::Handle<ChunkVoxel> chunkVoxel, engine::Vector3 setPosition,
                                      engine::Vector3 direction);
    // Finishes a running throw at once (its completion steps run) and forgets it; false when no
    // throw was running.
    bool Hide();
    // A block that reaches the player's body ends its throw there.
    bool CompleteMoveAnimation() override { return Hide(); }

    const std::shared_ptr<engine::Sequence>& MoveSequence() const { return _moveSequence; }

    // The block's own crush effect, a child of the block.
    engine::Handle<engine::ParticleSystem> particle;
    // Range of a throw's jump height.
    engine::Vector2 heightRange{2.0f, 5.0f};

    static void Reflect(engine::TypeBuilder<VoxelBlock>& t);

    void Awake() override;
    void OnDestroy() override;

private:
    std::shared_ptr<engine::Sequence> _moveSequence;
    // The running throw's completion and owner, kept here so the sequence's callbacks capture
    // little enough to be stored without an allocation.
    ThrowDone _onThrowDone;
    engine::Handle<engine::GameObject> _throwOwner;
    bool _throwHasOwner = false;
    // Live particles of the effect while they are recoloured; sized once.
    std::vector<engine::Particle> particleBuffer;
};
