/*
 * Makes, places and recolours the particle effects of knocked-out chunks. The pool builds inactive
 * copies of a template, switches one on when it is taken and off when it is returned. PlaceAndPlay
 * starts an effect; RecolourParticles paints only particles that already exist, so it has to run
 * after the effect has emitted some.
 */
#include "voxel/CrushEffect.h"

#include "engine/core/GameObject.h"
#include "engine/data/Prefab.h"
#include "voxel/ChunkVoxel.h"

void PlaceAndPlay(engine::ParticleSystem& effect, const engine::Vector3& setPosition,
                  const engine::Vector3& direction) {
    engine::Transform* t = effect.transform();
    t->SetPosition(setPosition);
    // A zero vector gives no heading to look along, so the identity rotation (w first) stands in.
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

std::unique_ptr<Corvane::PoPool<engine::ParticleSystem*>>
MakeCrushEffectPool(engine::Transform* owner, const std::shared_ptr<engine::Prefab>& effectTemplate,
                    int poolCount, const int& emitCount) {
    auto pool = std::make_unique<Corvane::PoPool<engine::ParticleSystem*>>(poolCount);
    // A changed template or count shows in effects made later, while the owner pointer is fixed at
    // this call.
    pool->CreateFunction = [owner, &effectTemplate, &emitCount]() -> engine::ParticleSystem* {
        if (!effectTemplate) return nullptr;
        engine::GameObject* copy = effectTemplate->Instantiate(owner);
        auto* effect = copy ? copy->GetComponentInChildren<engine::ParticleSystem>(true) : nullptr;
        if (!effect) {
            // A copy without a particle system is of no use to the pool and would otherwise stay
            // behind under the owner.
            if (copy) engine::Destroy(copy);
            return nullptr;
        }
        // The particle cap is set together with the rate and the first burst, so that it does not
        // cut the burst short.
        effect->main.maxParticles = emitCount;
        effect->emission.rateOverTime = engine::MinMaxFloat(float(emitCount));
        if (effect->emission.burstCount() > 0) {
            engine::ParticleBurst burst = effect->emission.GetBurst(0);
            burst.count = engine::MinMaxFloat(float(emitCount));
            effect->emission.SetBurst(0, burst);
        }
        effect->gameObject()->SetActive(false);
        return effect;
    };
    pool->OnGet().Add([](engine::ParticleSystem* e) {
        // The handlers test for null because CreateFunction can return nullptr.
        if (e) e->gameObject()->SetActive(true);
    });
    pool->OnRelease().Add([](engine::ParticleSystem* e) {
        if (e) e->gameObject()->SetActive(false);
    });
    pool->OnDestroy().Add([](engine::ParticleSystem* e) {
        if (e) engine::Destroy(e->gameObject());
    });
    return pool;
}
