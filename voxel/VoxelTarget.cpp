#include "voxel/VoxelTarget.h"

#include "engine/core/GameObject.h"
#include "engine/data/Reflection.h"
#include "voxel/VoxelGenerator.h"

VoxelTarget::VoxelTarget(const VoxelTarget& other)
    : engine::Component(other), Corvane::ILevelCompleteCondition(other), ILevelBoundsTarget(other),
      onComplete(other.onComplete) {}

void VoxelTarget::Start() {
    auto* found = gameObject()->GetComponentInChildren<VoxelGenerator>(true);
    if (!found) return;
    generator.Reset(found);
    breakListener = found->OnBreak().AddListener([this] { Achieve(); });
}

void VoxelTarget::LeaveLevel() {
    Achieve();
}

void VoxelTarget::Achieve() {
    if (achieved) return;
    achieved = true;
    onComplete.Invoke();
}

void VoxelTarget::OnDestroy() {
    if (VoxelGenerator* g = generator.Get()) g->OnBreak().RemoveListener(breakListener);
}

void VoxelTarget::Reflect(engine::TypeBuilder<VoxelTarget>& t) {
    t.Field("OnComplete", &VoxelTarget::onComplete);
}
