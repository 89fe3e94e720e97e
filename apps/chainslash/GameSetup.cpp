/*
 * Prepares the engine for the game's data and builds the game from its scene prefab. PrepareGame
 * has to run before BuildGame, because the prefab can name only registered types. BuildGame then
 * attaches the run report that the caller uses to follow the session.
 */
#include "GameSetup.h"

#include "RunReport.h"

#include "abtests/AbTestTypes.h"
#include "characters/CharacterTypes.h"
#include "engine/app/EngineTypes.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/data/Prefab.h"
#include "engine/data/Resources.h"
#include "engine/physics/Physics.h"
#include "framework/FrameworkTypes.h"
#include "framework/MainSystem.h"
#include "presentation/PresentationTypes.h"
#include "props/PropTypes.h"
#include "services/ServiceTypes.h"
#include "slash/SlashTypes.h"
#include "slash/playable/PlayableTypes.h"
#include "voxel/VoxelTypes.h"

#include <string>

void RegisterGameTypes() {
    engine::RegisterEngineTypes();
    Corvane::RegisterFrameworkTypes();
    Pelkin::RegisterServiceTypes();
    RegisterPresentationTypes();
    RegisterPropTypes();
    RegisterSlashTypes();
    RegisterPlayableTypes();
    RegisterVoxelTypes();
    RegisterCharacterTypes();
    RegisterAbTestTypes();
}

void PrepareGame() {
    // A failure to load the physics settings is logged and start-up continues, while a missing
    // game scene makes BuildGame return null.
    RegisterGameTypes();
    // Levels name layers from the physics settings, so those come first.
    if (!engine::Physics::LoadSettings()) engine::Log::Error("the physics settings could not be loaded");
}

RunReport* BuildGame(engine::Scene&) {
    auto prefab = engine::Resources::Load<engine::Prefab>(GAME_SCENE);
    if (!prefab) return nullptr;
    engine::GameObject* root = prefab->Instantiate(nullptr);
    if (!root) return nullptr;
    root->SetName("Game");
    auto* main = root->GetComponentInChildren<Corvane::MainSystem>(true);
    if (!main) {
        engine::Log::Error(std::string(GAME_SCENE) + ": has no MainSystem");
        return nullptr;
    }
    // The report must sit on the main system's own object: UseCatalogue looks for the MainSystem
    // there through the report.
    return main->gameObject()->AddComponent<RunReport>();
}
