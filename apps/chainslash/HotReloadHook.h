// Hot reload in the running game, for level makers: a saved level or prefab restarts the current
// level with the new data (same catalogue position, same camera), a saved material applies in place,
// and a file that fails to load keeps the old version with the error on screen and in the log.
#pragma once

#include "engine/core/Object.h"
#include "engine/data/HotReload.h"

#include <string>
#include <utility>
#include <vector>

namespace engine {
class Scene;
class Text;
class GameObject;
} // namespace engine

class HotReloadHook {
public:
    // Watches the assets folder and adds the error label to `scene`; false with the reason in `error`.
    bool Start(engine::Scene& scene, std::string& error);
    // Once a frame, before the frame runs.
    void OnFrameStart();

    // The error on screen, "" when none is shown.
    const std::string& ShownError() const { return shownError_; }
    // Level restarts made for a reload.
    int Restarts() const { return restarts_; }

    // The cached material takes the fresh one's shader and values; false when either is not a material.
    static bool ApplyMaterial(engine::Asset& cached, const engine::Asset& fresh);

private:
    // Shows the latest error of a file that still fails, or nothing.
    void ShowErrors();

    engine::HotReload reload_;
    engine::Handle<engine::Text> label_;
    engine::Handle<engine::GameObject> panel_;
    std::string shownError_;
    // Files whose last save failed, with what to show, in the order they failed.
    std::vector<std::pair<std::string, std::string>> failing_;
    // A replaced prefab waits for the level load in progress before the level restarts.
    bool restartPending_ = false;
    int restarts_ = 0;
};
