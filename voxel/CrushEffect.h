// The steps the voxel receivers share when they play a crush effect for a knocked-out chunk.
#pragma once

#include "engine/core/Math.h"
#include "engine/render/ParticleSystem.h"

#include <vector>

class ChunkVoxel;

// Moves the effect to the chunk, turns its forward axis along the direction (none: unrotated) and plays it.
void PlaceAndPlay(engine::ParticleSystem& effect, const engine::Vector3& setPosition,
                  const engine::Vector3& direction);
// Gives live particle i the chunk's colour i mod n; `buffer` holds as many particles as are read.
void RecolourParticles(engine::ParticleSystem& effect, const ChunkVoxel* chunk,
                       std::vector<engine::Particle>& buffer);
