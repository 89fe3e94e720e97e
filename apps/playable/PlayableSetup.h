// Start-up of the playable executable and its end-to-end tests: the types its data may name, the
// physics settings, and the playable scene.
#pragma once

class PlayableLevel;

namespace engine {
class Scene;
}

inline constexpr const char* PLAYABLE_SCENE = "Playable/Scenes/Playable";
// Stands in a recording's catalogue field, so a recording of the full game is refused.
inline constexpr const char* PLAYABLE_RECORDING_TAG = "Playable";

// Registers the types of every module the playable's files name, then reads the physics settings.
void PreparePlayable();
// Instantiates the playable scene into the active scene; false (with the reason logged) when it cannot.
bool BuildPlayable(engine::Scene& scene);
