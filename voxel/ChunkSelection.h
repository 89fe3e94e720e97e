// Picks the chunk a hit knocks out, shared by the voxel damage receivers: the hit must reach the
// receiver's threshold, touch a visible chunk with a renderer and carry a position.
#pragma once

#include "engine/core/Math.h"

#include <optional>

namespace engine {
class Collider;
class MeshRenderer;
class Rigidbody;
} // namespace engine
class ChunkVoxel;
class VoxelGenerator;

struct ChunkHit {
    ChunkVoxel* chunk = nullptr;
    engine::MeshRenderer* renderer = nullptr;
    // The generator that owns the chunk, so a body of several figures loses hit points on the right one.
    VoxelGenerator* generator = nullptr;
    engine::Vector3 hitPosition{0.0f};
};

// Empty when the hit is to be ignored.
std::optional<ChunkHit> SelectChunk(float damage, float threshold, engine::Collider* hitCollider,
                                    std::optional<engine::Vector3> hitPosition);

// The centre of the chunk's world bounds, and the unit direction from it to the hit (zero when
// the two are no more than 0.00001 apart).
struct ImpactFrame {
    engine::Vector3 setPosition{0.0f};
    engine::Vector3 direction{0.0f};
};
ImpactFrame ComputeImpactFrame(const engine::MeshRenderer& renderer, const engine::Vector3& hitPosition);
