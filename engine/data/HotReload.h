// Reloads assets while the game runs when their files are saved: a file that loads replaces the
// cached asset (or is applied to it in place), a file that does not keeps the old version and
// reports why. The game decides what to do with the outcome (restart the level, show the error).
#pragma once

#include "engine/data/Asset.h"
#include "engine/data/FileWatcher.h"

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

class HotReload {
public:
    struct Outcome {
        // "assets/Levels/Level01.json".
        std::string displayName;
        bool loaded = false;
        // Why it did not load: the loader's errors, each naming the file and the place in it.
        std::vector<std::string> errors;
        // A prefab or level replaced: instances made from the old one are stale.
        bool prefabReplaced = false;
        // Cached assets replaced or applied in place.
        int reloaded = 0;
    };

    // Watches the assets folder; false with the reason in `error`.
    bool Start(std::string& error);
    bool Running() const { return watcher_.Watching(); }
    // Once a frame: reloads every file saved since the last call. Empty, without allocating, when
    // nothing was saved.
    const std::vector<Outcome>& Poll();
    // Reloads one file now (a path relative to the assets folder); what Poll does for each saved file.
    Outcome ReloadFile(const std::string& relative);

    // Given the cached asset and its freshly loaded copy; true when it copied the new data into the
    // cached object, which then stays (users holding it see the change). Otherwise the copy replaces it.
    std::function<bool(Asset& cached, const Asset& fresh)> applyInPlace;

private:
    FileWatcher watcher_;
    std::vector<Outcome> outcomes_;
    // Cached assets whose file failed to reload, held so that the old version stays cached until the
    // file loads again.
    std::unordered_map<std::string, std::vector<std::shared_ptr<Asset>>> kept_;
};

} // namespace engine
