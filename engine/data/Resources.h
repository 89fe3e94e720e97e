// Assets by resource path under the assets folder, without extension ("Pelkin/buildVersion",
// "Levels/Level01"): a loader per asset type and extensions, a cache, and unloading of unused
// assets as an operation a routine can wait on. Main thread only.
#pragma once

#include "engine/core/Routine.h"
#include "engine/data/Asset.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

namespace engine {

class Scene;

// The file a loader is asked to read.
struct AssetFile {
    // Resource path as asked for, e.g. "Levels/Level01".
    std::string path;
    // Absolute path of the file found, e.g. "/opt/game/assets/Levels/Level01.json".
    std::string file;
    // Name for messages, e.g. "assets/Levels/Level01.json".
    std::string displayName;
    // The matched extension, e.g. ".json".
    std::string extension;
};

class Resources {
public:
    using LoadFunction = std::function<std::shared_ptr<Asset>(const AssetFile& file)>;

    // Loaders for T try the extensions in order; registering T again replaces its loader. A loader
    // returns null after logging why it failed.
    template <class T, class F>
    static void RegisterLoader(std::vector<std::string> extensions, F load) {
        static_assert(std::is_base_of_v<Asset, T>, "assets derive from engine::Asset");
        AddLoader(typeid(T), typeid(T).name(), std::move(extensions),
                  [load = std::move(load)](const AssetFile& f) -> std::shared_ptr<Asset> { return load(f); });
    }
    // Loaders sharing a family share cache entries (all data asset types read the same files).
    static void AddLoader(std::type_index type, std::string family, std::vector<std::string> extensions,
                          LoadFunction load);
    static bool HasLoader(std::type_index type);

    // The cached asset, or a freshly loaded one; null (with the reason logged) when the path is refused,
    // nothing is there or the file is invalid.
    template <class T>
    static std::shared_ptr<T> Load(std::string_view path) {
        std::shared_ptr<Asset> asset = Load(path, typeid(T));
        if (!asset) return nullptr;
        auto typed = std::dynamic_pointer_cast<T>(asset);
        if (!typed) ReportWrongType(path, typeid(T), *asset);
        return typed;
    }
    static std::shared_ptr<Asset> Load(std::string_view path, std::type_index type);

    // Drops every cached asset nobody else holds, at the end of the current frame (at once when no
    // scene runs). The operation finishes when that is done.
    static std::shared_ptr<AsyncOperation> UnloadUnusedAssets();
    // Drops the whole cache now (tests, shutdown, a change of assets folder).
    static void UnloadAll();
    static size_t CachedCount();
    // Runs the unloading that UnloadUnusedAssets queued; the frame does this itself.
    static void RunPendingUnloads();

    // Finds the file for `path` with one of the extensions, refusing paths that would leave the assets
    // folder ("..", absolute paths, symlinks pointing outside). False with the reason in `error`.
    static bool ResolveFile(std::string_view path, const std::vector<std::string>& extensions, AssetFile& out,
                            std::string& error);
    // "assets/<relative path>" for a file under the assets folder.
    static std::string DisplayName(const std::string& relativePath);

    // Hot reload. Each cached asset read from `file` (absolute, as ResolveFile found it) with a copy
    // loaded from the file again by the same loader: null when it no longer loads (the reason logged).
    // The cache is left as it was.
    struct Reloaded {
        std::shared_ptr<Asset> cached;
        std::shared_ptr<Asset> fresh;
    };
    static std::vector<Reloaded> LoadAgain(const std::string& file);
    // Puts `fresh` in the cache where `cached` is.
    static void Replace(const Asset& cached, std::shared_ptr<Asset> fresh);
    // Forgets the cached assets of `type`'s loader family except those read from the files in `keep`,
    // so that the next load reads them again (templates built on a file that changed); whoever holds
    // one keeps it.
    static void Forget(std::type_index type, const std::vector<std::string>& keep);

    // The dormant scene prefab templates live in; it never runs.
    static Scene& TemplateScene();

private:
    static void ReportWrongType(std::string_view path, std::type_index wanted, const Asset& asset);
};

} // namespace engine
