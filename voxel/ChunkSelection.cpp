/*
 * Turns a hit into the chunk, renderer and generator a receiver needs, giving up at the first
 * piece that is missing, and then works out where the crush effect sits and which way it faces.
 */
#include "voxel/ChunkSelection.h"

#include "engine/core/GameObject.h"
#include "engine/physics/Collider.h"
#include "engine/render/MeshRenderer.h"
#include "voxel/ChunkVoxel.h"
#include "voxel/VoxelGenerator.h"

std::optional<ChunkHit> SelectChunk(float damage, float threshold, engine::Collider* hitCollider,
                                    std::optional<engine::Vector3> hitPosition) {
    if (damage < threshold) return std::nullopt;
    if (!hitCollider || !hitPosition) return std::nullopt;
    auto* chunk = hitCollider->gameObject()->GetComponent<ChunkVoxel>();
    // A chunk already switched off by a crush or a break is passed over, so a late hit costs its
    // figure nothing more.
    if (!chunk || !chunk->gameObject()->ActiveSelf()) return std::nullopt;
    auto* renderer = hitCollider->gameObject()->GetComponent<engine::MeshRenderer>();
    if (!renderer) return std::nullopt;
    engine::Transform* parent = chunk->transform()->Parent();
    auto* generator = parent ? parent->gameObject()->GetComponent<VoxelGenerator>() : nullptr;
    if (!generator) return std::nullopt;
    return ChunkHit{chunk, renderer, generator, *hitPosition};
}

ImpactFrame ComputeImpactFrame(const engine::MeshRenderer& renderer, const engine::Vector3& hitPosition) {
    ImpactFrame frame;
    frame.setPosition = renderer.bounds().center;
    const engine::Vector3 offset = hitPosition - frame.setPosition;
    const float distance = glm::length(offset);
    // An offset of (0, 3, 4) has length 5 and gives (0, 0.6, 0.8). PlaceAndPlay tests for the
    // exact zero vector.
    frame.direction = distance > 0.00001f ? offset / distance : engine::Vector3(0.0f);
    return frame;
}
