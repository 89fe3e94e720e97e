/*
 * Turns the break of a child voxel figure, or its exit from the level, into one completion event.
 * Start subscribes to the generator and gathers the colours and particle buffer that the effect
 * uses later. HandleBreak and LeaveLevel both go through Achieve, whose flag lets only the first
 * of them raise the event.
 */
#include "voxel/VoxelTarget.h"

#include "engine/core/GameObject.h"
#include "engine/data/Reflection.h"
#include "engine/render/MeshRenderer.h"
#include "voxel/ChunkVoxel.h"
#include "voxel/CrushEffect.h"
#include "voxel/VoxelGenerator.h"

#include <algorithm>

VoxelTarget::VoxelTarget(const VoxelTarget& other)
    : engine::Component(other), Corvane::ILevelCompleteCondition(other), ILevelBoundsTarget(other),
      onComplete(other.onComplete), breakEffect(other.breakEffect) {}

void VoxelTarget::Start() {
    auto* found = gameObject()->GetComponentInChildren<VoxelGenerator>(true);
    // Without a generator nothing is subscribed, so only LeaveLevel can still achieve the target.
    if (!found) return;
    generator.Reset(found);
    breakListener = found->OnBreak().AddListener([this] { HandleBreak(); });
    for (const auto& handle : found->ChunkVoxelObjects()) {
        const ChunkVoxel* chunk = handle.Get();
        if (!chunk) continue;
        for (const engine::Color32& c : chunk->VoxelColors())
            if (std::none_of(figureColors.begin(), figureColors.end(), [&](const engine::Color32& k) {
                    // Alpha counts too: two colours that differ only in alpha are both kept.
                    return k.r == c.r && k.g == c.g && k.b == c.b && k.a == c.a;
                }))
                figureColors.push_back(c);
    }
    // The effect is sized now: it wakes when the figure breaks, in the running level.
    if (engine::ParticleSystem* effect = breakEffect.Get()) {
        // A negative maximum would turn into a huge size_t, hence the clamp to 0; an empty buffer
        // later skips the recolouring.
        particleBuffer.assign(size_t(std::max(effect->main.maxParticles, 0)), engine::Particle{});
        effect->Reserve();
    }
}

void VoxelTarget::HandleBreak() {
    // Read before Achieve sets the flag. A figure that left the level first gets no effect when it
    // breaks afterwards.
    const bool first = !achieved;
    Achieve();
    VoxelGenerator* g = generator.Get();
    if (!first || !g || !breakEffect) return;
    // The chunks are hidden now, but their bounds still say where the figure stood.
    bool any = false;
    engine::Bounds figure;
    for (const auto& handle : g->ChunkVoxelObjects()) {
        const ChunkVoxel* chunk = handle.Get();
        const auto* renderer = chunk ? chunk->GetComponent<engine::MeshRenderer>() : nullptr;
        if (!renderer) continue;
        if (!any)
            figure = renderer->bounds();
        else
            figure.Encapsulate(renderer->bounds());
        any = true;
    }
    StartRoutine(PlayBreakEffect(any ? figure.center : transform()->Position()));
}

engine::Routine VoxelTarget::PlayBreakEffect(engine::Vector3 centre) {
    engine::Handle<engine::ParticleSystem> effect = breakEffect;
    if (!effect) co_return;
    effect->gameObject()->SetActive(true);
    PlaceAndPlay(*effect, centre, engine::Vector3(0.0f));
    // Particles are read a frame after the effect starts, and the handle is checked again because
    // the effect may be destroyed during the wait.
    co_yield engine::NextFrame{};
    if (!effect) co_return;
    if (!figureColors.empty() && !particleBuffer.empty()) {
        const int count = effect->GetParticles(particleBuffer.data(), int(particleBuffer.size()));
        // Colours repeat in order: with 3 colours, particles 0 to 4 take colours 0, 1, 2, 0, 1.
        for (int i = 0; i < count; ++i)
            particleBuffer[size_t(i)].startColor = figureColors[size_t(i) % figureColors.size()];
        effect->SetParticles(particleBuffer.data(), count);
    }
}

void VoxelTarget::LeaveLevel() {
    Achieve();
}

void VoxelTarget::Achieve() {
    if (achieved) return;
    // Set before the event is raised, so a listener that calls back into LeaveLevel returns at
    // once.
    achieved = true;
    onComplete.Invoke();
}

void VoxelTarget::OnDestroy() {
    // The listener captures this, so it must not outlive the target.
    if (VoxelGenerator* g = generator.Get()) g->OnBreak().RemoveListener(breakListener);
}

void VoxelTarget::Reflect(engine::TypeBuilder<VoxelTarget>& t) {
    t.Field("OnComplete", &VoxelTarget::onComplete).Field("breakEffect", &VoxelTarget::breakEffect);
}
