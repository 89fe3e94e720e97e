// Start-up shared by the game executable and the end-to-end tests: every type the data may name,
// the physics settings, and the game scene with a run report under its main system.
#pragma once

class RunReport;

namespace engine {
class Scene;
}

// Registers every module's types with the data layer, so files naming them can be read.
void RegisterGameTypes();
// RegisterGameTypes, then the physics settings the levels' layer names come from.
void PrepareGame();
// Instantiates the game scene into `scene`; null (with the reason logged) when it cannot.
RunReport* BuildGame(engine::Scene& scene);

inline constexpr const char* GAME_SCENE = "Scenes/Game";
