// Feeds arbitrary bytes to the level, prefab and data asset readers with every type of the game
// registered, and plays what they accept in the running game: a level through the main system's own
// loading (in place of the catalogue's level), any other prefab spawned into the running level, for a
// few frames each. A file must be refused with errors or survive its set-up and first frames.
#include "GameSetup.h"

#include "engine/app/HeadlessDriver.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Paths.h"
#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "engine/core/Settings.h"
#include "engine/core/Time.h"
#include "engine/data/Prefab.h"
#include "engine/data/Reflection.h"
#include "framework/LevelContracts.h"
#include "framework/MainSystem.h"

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace engine;

// Frames a read level or prefab plays: its awake and start, the first fixed steps and routines.
constexpr int PLAY_FRAMES = 10;
// Frames a load or the end sequence of the running level may take before the input is given up.
constexpr int WAIT_FRAMES = 600;

struct Game {
    std::string dataDir;
    std::unique_ptr<Scene> scene;
    std::unique_ptr<HeadlessDriver> driver;
    // The level template the main system loads in place of the catalogue's; null for the catalogue's.
    std::shared_ptr<Prefab> fuzzLevel;
};

Game* g_game = nullptr;

// Steps until `ready` holds; false when it did not within WAIT_FRAMES.
template <class F>
bool RunUntil(Game& game, F ready) {
    for (int i = 0; i < WAIT_FRAMES; ++i) {
        if (ready()) return true;
        game.driver->StepFrame();
    }
    return ready();
}

void RemoveDataDir() {
    if (g_game) std::filesystem::remove_all(g_game->dataDir);
}

Game& TheGame() {
    if (g_game) return *g_game;
    g_game = new Game;
    Log::SetStderrLevel(LogType::Exception);
    char pattern[] = "/tmp/chainslash-fuzz-XXXXXX";
    g_game->dataDir = mkdtemp(pattern);
    std::atexit(RemoveDataDir);
    Paths::SetUserDataDir(g_game->dataDir);
    Paths::SetAssetsDir(CHAINSLASH_SOURCE_DIR "/assets");
    Settings::Reset();
    Time::Reset();
    Random::InitState(1);
    PrepareGame();
    g_game->scene = std::make_unique<Scene>("Game");
    if (!BuildGame(*g_game->scene)) std::abort();
    g_game->driver = std::make_unique<HeadlessDriver>(*g_game->scene);
    Corvane::MainSystem::TemplateLoader catalogue = Corvane::MainSystem::LevelTemplateLoader();
    Corvane::MainSystem::LevelTemplateLoader() = [catalogue](const std::string& path) {
        return g_game->fuzzLevel ? g_game->fuzzLevel : catalogue(path);
    };
    // The game starts and opens its first level before the first input.
    if (!RunUntil(*g_game, [] {
            const Corvane::MainSystem* main = Corvane::MainSystem::Singleton();
            return main && !main->IsLoading() && main->CurrentLevel();
        }))
        std::abort();
    return *g_game;
}

void PlayLevel(Game& game, GameObject* root) {
    Corvane::MainSystem* main = Corvane::MainSystem::Singleton();
    if (!main) std::abort();
    // A restart is refused while a level loads or ends.
    if (!RunUntil(game, [&] { return !main->IsLoading() && !main->IsBlockRestart(); })) {
        DestroyImmediate(root);
        return;
    }
    const GameObject* before = main->CurrentLevel() ? main->CurrentLevel()->sceneObject() : nullptr;
    game.fuzzLevel = std::make_shared<Prefab>(root);
    main->CallGameRestart();
    RunUntil(game, [&] {
        return !main->IsLoading() && main->CurrentLevel() && main->CurrentLevel()->sceneObject() != before;
    });
    game.driver->Run(PLAY_FRAMES);
}

void PlayPrefab(Game& game, GameObject* root) {
    Corvane::MainSystem* main = Corvane::MainSystem::Singleton();
    Corvane::ILevel* level = main && !main->IsLoading() ? main->CurrentLevel() : nullptr;
    Transform* parent = level && level->sceneObject() ? level->sceneObject()->transform() : nullptr;
    Prefab prefab(root);
    GameObject* instance = prefab.Instantiate(parent);
    game.driver->Run(PLAY_FRAMES);
    if (instance) Destroy(instance);
    game.driver->StepFrame();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Game& game = TheGame();
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<LoadError> errors;
    if (GameObject* root = ReadPrefabText(text, "fuzz.json", errors)) {
        if (root->GetComponent<Corvane::ILevel>())
            PlayLevel(game, root);
        else
            PlayPrefab(game, root);
    }
    ReadDataAssetText(text, "fuzz.json", errors);
    return 0;
}
