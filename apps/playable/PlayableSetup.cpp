/*
 * Start-up runs in two steps that callers take in order: type registration and physics settings
 * first, then the scene prefab, whose data may name those types. A failed physics load is logged
 * and start-up carries on, while a failed scene build comes back as false and both programs then
 * exit with code 1.
 */
#include "PlayableSetup.h"

#include "engine/app/EngineTypes.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/data/Prefab.h"
#include "engine/data/Resources.h"
#include "engine/physics/Physics.h"
#include "framework/FrameworkTypes.h"
#include "presentation/PresentationTypes.h"
#include "props/PropTypes.h"
#include "slash/SlashTypes.h"
#include "slash/playable/PlayableMainSystem.h"
#include "slash/playable/PlayableTypes.h"
#include "voxel/VoxelTypes.h"

#include <string>

void PreparePlayable() {
    engine::RegisterEngineTypes();
    Corvane::RegisterFrameworkTypes();
    RegisterPresentationTypes();
    RegisterPropTypes();
    RegisterSlashTypes();
    RegisterVoxelTypes();
    RegisterPlayableTypes();
    if (!engine::Physics::LoadSettings()) engine::Log::Error("the physics settings could not be loaded");
}

bool BuildPlayable(engine::Scene&) {
    auto prefab = engine::Resources::Load<engine::Prefab>(PLAYABLE_SCENE);
    if (!prefab) return false;
    engine::GameObject* root = prefab->Instantiate(nullptr);
    if (!root) return false;
    root->SetName("Playable");
    // A prefab can load and still be unusable: the callers reach the levels through this
    // component's singleton.
    if (!root->GetComponentInChildren<PlayableMainSystem>(true)) {
        engine::Log::Error(std::string(PLAYABLE_SCENE) + ": has no PlayableMainSystem");
        return false;
    }
    return true;
}
