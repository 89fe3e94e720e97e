// The steps the voxel receivers share when they play a crush effect for a knocked-out chunk.
#pragma once

#include "engine/core/Math.h"
#include "engine/data/Prefab.h"
#include "engine/render/ParticleSystem.h"
#include "framework/PoPool.h"

#include <memory>
#include <vector>

class ChunkVoxel;

// Moves the effect to the chunk, turns its forward axis along the direction (none: unrotated) and plays it.
void PlaceAndPlay(engine::ParticleSystem& effect, const engine::Vector3& setPosition,
                  const engine::Vector3& direction);
// Gives live particle i the chunk's colour i mod n; `buffer` holds as many particles as are read.
void RecolourParticles(engine::ParticleSystem& effect, const ChunkVoxel* chunk,
                       std::vector<engine::Particle>& buffer);

// A pool of crush effects made from `effectTemplate` under `owner`, each sized to emit `emitCount`
// particles, inactive until taken and destroyed with the pool. Both are read when an effect is made,
// so they must outlive the pool (the owning component's fields).
std::unique_ptr<Corvane::PoPool<engine::ParticleSystem*>>
MakeCrushEffectPool(engine::Transform* owner, const std::shared_ptr<engine::Prefab>& effectTemplate,
                    int poolCount, const int& emitCount);
