/*
 * Turns a resource path and a requested type into a shared asset. The type picks a loader, the
 * path is resolved to a real file under the assets folder, and the loader's family plus that file
 * form the cache key. A hit is returned as it stands, while a miss runs the loader with the key
 * held in a set that stops circular loads. The cache holds a strong reference itself, so unloading
 * means finding entries with no other holder. Hot reload goes in steps: fresh copies are made
 * first without replacing anything, then the caller swaps or forgets entries.
 */
#include "engine/data/Resources.h"

#include "engine/core/Log.h"
#include "engine/core/Paths.h"
#include "engine/core/Scene.h"
#include "engine/data/DataTypes.h"
#include "engine/data/TypeInfo.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <unordered_map>

namespace fs = std::filesystem;

namespace engine {
namespace {

struct LoaderEntry {
    std::string family;
    std::vector<std::string> extensions;
    Resources::LoadFunction load;
};

// Runs the queued unloading at the end of the frame of the scene that asked for it.
class UnloadSystem : public SceneSystem {
public:
    int Order() const override { return 1000; }
    void OnEndOfFrame() override { Resources::RunPendingUnloads(); }
};

struct State {
    // Made here so that the object registry and the scene list, statics of their own, are built
    // first and so outlive the templates destroyed with this state at exit.
    State() : templates(std::make_unique<Scene>("templates", true)) { Object::Resolve(0, 0); }
    ~State() {
        // Templates first, while their scene still exists.
        cache.clear();
    }
    std::unique_ptr<Scene> templates;
    std::unordered_map<std::type_index, LoaderEntry> loaders;
    // Keyed by family, '|' and canonical file path, so types of one family that ask for the same
    // file share one entry.
    std::unordered_map<std::string, std::shared_ptr<Asset>> cache;
    // Assets being loaded right now, to refuse a file that (indirectly) refers to itself.
    std::set<std::string> loading;
    // Operations handed out but not yet finished; a single sweep completes them together.
    std::vector<std::shared_ptr<AsyncOperation>> pendingUnloads;
};

State& S() {
    static State state;
    return state;
}

// Case-sensitive, and the path must be longer than the extension: "a.json" has ".json", but
// ".json" alone does not.
bool HasExtension(std::string_view path, const std::string& extension) {
    return path.size() > extension.size() && path.substr(path.size() - extension.size()) == extension;
}

// True if `inner` is `outer` or lies below it; both canonical.
bool IsWithin(const fs::path& inner, const fs::path& outer) {
    // Compares whole components rather than text, so "/opt/assets2" does not count as lying within
    // "/opt/assets".
    auto o = outer.begin(), i = inner.begin();
    for (; o != outer.end(); ++o, ++i) {
        if (o->empty()) continue;
        if (i == inner.end() || *i != *o) return false;
    }
    return true;
}

// Repeats until a pass removes nothing. If A holds B and B is visited first, B has a count of 2
// and stays; A goes, and the next pass finds B at 1. Assets that hold each other keep their counts
// above 1 and are not dropped here.
void SweepUnused() {
    auto& cache = S().cache;
    // Unloading one asset can free the assets it held.
    for (bool removed = true; removed;) {
        removed = false;
        for (auto it = cache.begin(); it != cache.end();) {
            if (it->second.use_count() == 1) {
                it = cache.erase(it);
                removed = true;
            } else {
                ++it;
            }
        }
    }
}

} // namespace

void Resources::AddLoader(std::type_index type, std::string family, std::vector<std::string> extensions,
                          LoadFunction load) {
    S().loaders[type] = LoaderEntry{std::move(family), std::move(extensions), std::move(load)};
}

bool Resources::HasLoader(std::type_index type) {
    return S().loaders.count(type) != 0;
}

std::string Resources::DisplayName(const std::string& relativePath) {
    std::string root = Paths::AssetsDir();
    // A path ending in a slash has an empty filename(), so "/opt/game/assets/" must lose its slash
    // to give "assets".
    if (!root.empty() && root.back() == '/') root.pop_back();
    std::string folder = fs::path(root).filename().string();
    return (folder.empty() ? std::string("assets") : folder) + "/" + relativePath;
}

// Takes the first candidate that exists; `out` is written only on success. The refusals use the
// comma operator: the reason is stored in `error`, then false is returned.
bool Resources::ResolveFile(std::string_view path, const std::vector<std::string>& extensions, AssetFile& out,
                            std::string& error) {
    if (path.empty()) return error = "the path is empty", false;
    if (path.find('\0') != std::string_view::npos) return error = "the path holds a NUL character", false;
    if (path.front() == '/' || path.front() == '\\') return error = "absolute paths are refused", false;
    // Checked per component, so a name such as "a..b" passes, while "a/../b" is refused even
    // though it would stay inside.
    for (const auto& part : fs::path(std::string(path)))
        if (part == "..") return error = "'..' would leave the assets folder; refused", false;
    std::string root = Paths::AssetsDir();
    if (root.empty()) return error = "there is no assets folder", false;
    std::error_code ec;
    // The root is made canonical too; if it were itself reached through a symlink, canonical file
    // paths would not compare as lying within it.
    fs::path canonicalRoot = fs::canonical(root, ec);
    if (ec) return error = "the assets folder " + root + " cannot be read", false;

    std::vector<std::pair<std::string, std::string>> candidates;
    // A path that already carries an extension is tried as written first: "Level01.json" gives
    // "Level01.json", then "Level01.json.json".
    for (const std::string& ext : extensions)
        if (HasExtension(path, ext)) candidates.emplace_back(std::string(path), ext);
    for (const std::string& ext : extensions) candidates.emplace_back(std::string(path) + ext, ext);

    std::string tried;
    for (const auto& [relative, ext] : candidates) {
        fs::path file = fs::path(root) / relative;
        if (!fs::exists(file, ec)) {
            tried += (tried.empty() ? "" : ", ") + relative;
            continue;
        }
        // Symlinks are followed before the check, so it applies to the file that would really be
        // read. A candidate that exists but fails here or below ends the search; later ones are
        // not tried.
        fs::path real = fs::canonical(file, ec);
        if (ec || !IsWithin(real, canonicalRoot))
            return error = relative + " leads outside the assets folder (symbolic link); refused", false;
        if (!fs::is_regular_file(real, ec)) return error = relative + " is not a file", false;
        out.path = std::string(path);
        out.file = real.string();
        out.displayName = DisplayName(relative);
        out.extension = ext;
        return true;
    }
    error = "not found (tried " + tried + ")";
    return false;
}

std::shared_ptr<Asset> Resources::Load(std::string_view path, std::type_index type) {
    RegisterDataTypes();
    State& s = S();
    auto loader = s.loaders.find(type);
    if (loader == s.loaders.end()) {
        Log::Error("Resources.Load(\"" + std::string(path) + "\"): no loader for " + TypeDisplayName(type));
        return nullptr;
    }
    // Copies: a nested load may register loaders and move the table.
    const std::string family = loader->second.family;
    const LoadFunction load = loader->second.load;
    AssetFile file;
    std::string error;
    if (!ResolveFile(path, loader->second.extensions, file, error)) {
        Log::Error("Resources.Load(\"" + std::string(path) + "\") " + TypeDisplayName(type) + ": " + error);
        return nullptr;
    }
    // The file part is canonical, so "Level01", "Level01.json" and a symlink to the same file all
    // reach one entry. A hit keeps the resource path of the load that filled it.
    std::string key = family + "|" + file.file;
    if (auto hit = s.cache.find(key); hit != s.cache.end()) return hit->second;
    // An asset enters the cache only after its loader returns, so when A loads B and B asks for A
    // again, the cache misses and this set catches the loop.
    if (s.loading.count(key)) {
        Log::Error(file.displayName + ": refers to itself through its own references; refused");
        return nullptr;
    }
    s.loading.insert(key);
    std::shared_ptr<Asset> asset;
    try {
        asset = load(file);
    } catch (const std::exception& e) {
        Log::Error(file.displayName + ": " + e.what());
    }
    // Done after the catch so that a loader that throws a std::exception also clears its key;
    // otherwise later loads of the file would be refused as circular.
    s.loading.erase(key);
    // Failures are not cached, so the next request tries the file again.
    if (!asset) {
        Log::Error("Resources.Load(\"" + std::string(path) + "\"): " + file.displayName +
                   " could not be loaded");
        return nullptr;
    }
    asset->SetPath(std::string(path));
    s.cache[key] = asset;
    return asset;
}

// Can happen because a family shares entries: the file may be cached as one type and then asked
// for as another. typeid on the reference gives the asset's actual class.
void Resources::ReportWrongType(std::string_view path, std::type_index wanted, const Asset& asset) {
    Log::Error("Resources.Load(\"" + std::string(path) + "\"): it is a " + TypeDisplayName(typeid(asset)) +
               ", not a " + TypeDisplayName(wanted));
}

std::shared_ptr<AsyncOperation> Resources::UnloadUnusedAssets() {
    auto operation = std::make_shared<AsyncOperation>();
    Scene* scene = Scene::Active();
    // With no running scene there is no end of frame to wait for, so the caller gets an operation
    // that is already finished.
    if (!scene || scene->Dormant()) {
        SweepUnused();
        operation->Finish();
        return operation;
    }
    if (!scene->GetSystem<UnloadSystem>()) scene->AddSystem(std::make_unique<UnloadSystem>());
    S().pendingUnloads.push_back(operation);
    return operation;
}

void Resources::RunPendingUnloads() {
    State& s = S();
    if (s.pendingUnloads.empty()) return;
    // The queue is emptied before the sweep, so a request made while assets are destroyed waits
    // for the next run instead of changing the list being finished.
    auto operations = std::move(s.pendingUnloads);
    s.pendingUnloads.clear();
    SweepUnused();
    for (auto& op : operations) op->Finish();
}

void Resources::UnloadAll() {
    State& s = S();
    // A template's destruction may release other cached assets; clear until nothing is left.
    while (!s.cache.empty()) {
        // Moved out first, so destructors that reach the cache see an empty map rather than one
        // being cleared. Assets held elsewhere live on, but a later Load reads their files anew.
        auto cache = std::move(s.cache);
        s.cache.clear();
        cache.clear();
    }
    // Operations still queued are finished as well, so nothing keeps waiting for a sweep.
    RunPendingUnloads();
}

size_t Resources::CachedCount() {
    return S().cache.size();
}

std::vector<Resources::Reloaded> Resources::LoadAgain(const std::string& file) {
    State& s = S();
    std::vector<std::pair<std::string, std::shared_ptr<Asset>>> matches;
    // One file can be cached under several families, so keys are matched by their end. The '|'
    // ties the match to the whole path. Matches are collected before loading, since nested loads
    // may insert into the cache.
    const std::string suffix = "|" + file;
    for (const auto& [key, asset] : s.cache)
        if (key.size() > suffix.size() && key.compare(key.size() - suffix.size(), suffix.size(), suffix) == 0)
            matches.emplace_back(key, asset);
    std::vector<Reloaded> result;
    std::error_code ec;
    const fs::path root = fs::canonical(Paths::AssetsDir(), ec);
    for (auto& [key, asset] : matches) {
        const std::string family = key.substr(0, key.size() - suffix.size());
        const LoaderEntry* entry = nullptr;
        // The loader of the asset's own type where there is one: a family's loaders check for
        // different types.
        const Asset& held = *asset;
        // The first loader of the family is taken as a fallback; one registered for the asset's
        // exact type replaces it and is not displaced afterwards.
        for (const auto& [type, loader] : s.loaders)
            if (loader.family == family && (!entry || type == std::type_index(typeid(held)))) entry = &loader;
        if (!entry) continue;
        AssetFile f;
        f.path = asset->Path();
        f.file = file;
        f.displayName = DisplayName(fs::path(file).lexically_relative(root).generic_string());
        for (const std::string& ext : entry->extensions)
            if (HasExtension(file, ext)) f.extension = ext;
        // A copy, since a registration made during the load could overwrite the entry whose
        // function is running.
        const LoadFunction load = entry->load;
        std::shared_ptr<Asset> fresh;
        // While the old entry is cached, a nested Load of this file gets the old asset, because
        // Load looks in the cache before it looks at this set.
        s.loading.insert(key);
        try {
            fresh = load(f);
        } catch (const std::exception& e) {
            Log::Error(f.displayName + ": " + e.what());
        }
        s.loading.erase(key);
        if (fresh) fresh->SetPath(f.path);
        result.push_back(Reloaded{std::move(asset), std::move(fresh)});
    }
    return result;
}

// Finds the entry by address and does nothing if there is none. `fresh` must not be null, or Load
// would return the null entry as a hit. If the cache held the last reference, `cached` is
// destroyed by the assignment.
void Resources::Replace(const Asset& cached, std::shared_ptr<Asset> fresh) {
    for (auto& [key, asset] : S().cache)
        if (asset.get() == &cached) {
            asset = std::move(fresh);
            return;
        }
}

void Resources::Forget(std::type_index type, const std::vector<std::string>& keep) {
    State& s = S();
    auto loader = s.loaders.find(type);
    if (loader == s.loaders.end()) return;
    // The '|' keeps family "Data" from matching keys of "Data2". What follows it is the canonical
    // path, so `keep` must hold paths in the form ResolveFile puts in AssetFile::file.
    const std::string prefix = loader->second.family + "|";
    std::vector<std::shared_ptr<Asset>> forgotten;
    for (auto it = s.cache.begin(); it != s.cache.end();) {
        const bool inFamily = it->first.compare(0, prefix.size(), prefix) == 0;
        if (inFamily && std::find(keep.begin(), keep.end(), it->first.substr(prefix.size())) == keep.end()) {
            forgotten.push_back(std::move(it->second));
            it = s.cache.erase(it);
        } else {
            ++it;
        }
    }
    // Released after the walk: a template's destruction may touch the cache.
    forgotten.clear();
}

Scene& Resources::TemplateScene() {
    return *S().templates;
}

} // namespace engine
