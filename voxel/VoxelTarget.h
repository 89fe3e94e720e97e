// Makes a voxel figure count toward level completion: achieved once when its generator breaks,
// or when the figure is knocked out of the level first. A break bursts into the figure's colours.
#pragma once

#include "engine/core/Color.h"
#include "engine/core/Component.h"
#include "engine/core/Routine.h"
#include "engine/data/Event.h"
#include "engine/render/ParticleSystem.h"
#include "framework/LevelContracts.h"
#include "props/LevelBounds.h"

namespace engine {
template <class T>
class TypeBuilder;
}
class VoxelGenerator;

class VoxelTarget : public engine::Component,
                    public Corvane::ILevelCompleteCondition,
                    public ILevelBoundsTarget {
public:
    VoxelTarget() = default;
    // A copy keeps the event's targets and finds its own generator when it starts.
    VoxelTarget(const VoxelTarget& other);

    engine::Event<>& OnComplete() override { return onComplete; }
    void LeaveLevel() override;
    bool IsAchieved() const { return achieved; }

    // Raised once.
    engine::Event<> onComplete;
    // Played where the figure stood when it breaks, its particles in the figure's colours; optional.
    engine::Handle<engine::ParticleSystem> breakEffect;

    static void Reflect(engine::TypeBuilder<VoxelTarget>& t);

    void Start() override;
    void OnDestroy() override;

private:
    void Achieve();
    void HandleBreak();
    engine::Routine PlayBreakEffect(engine::Vector3 centre);

    engine::Handle<VoxelGenerator> generator;
    engine::Event<>::ListenerId breakListener = 0;
    bool achieved = false;
    // Every distinct colour of the figure, collected once at start.
    std::vector<engine::Color32> figureColors;
    std::vector<engine::Particle> particleBuffer;
};
