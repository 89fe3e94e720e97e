#include "voxel/CrushEffect.h"

#include "engine/core/GameObject.h"
#include "voxel/ChunkVoxel.h"

void PlaceAndPlay(engine::ParticleSystem& effect, const engine::Vector3& setPosition,
                  const engine::Vector3& direction) {
    engine::Transform* t = effect.transform();
    t->SetPosition(setPosition);
    t->SetRotation(direction == engine::Vector3(0.0f) ? engine::Quaternion(1, 0, 0, 0)
                                                      : engine::Quat::LookRotation(direction));
    effect.Play();
}

void RecolourParticles(engine::ParticleSystem& effect, const ChunkVoxel* chunk,
                       std::vector<engine::Particle>& buffer) {
    if (!chunk || chunk->VoxelColors().empty() || buffer.empty()) return;
    const std::vector<engine::Color32>& colors = chunk->VoxelColors();
    const int count = effect.GetParticles(buffer.data(), static_cast<int>(buffer.size()));
    for (int i = 0; i < count; ++i) buffer[size_t(i)].startColor = colors[size_t(i) % colors.size()];
    effect.SetParticles(buffer.data(), count);
}
