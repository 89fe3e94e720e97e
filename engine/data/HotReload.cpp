#include "engine/data/HotReload.h"

#include "engine/core/Log.h"
#include "engine/core/Paths.h"
#include "engine/data/DataTypes.h"
#include "engine/data/Prefab.h"
#include "engine/data/Resources.h"
#include "engine/data/TypeInfo.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace engine {
namespace {

bool HasJsonExtension(const std::string& path) {
    return path.size() > 5 && path.compare(path.size() - 5, 5, ".json") == 0;
}

// The "kind" a JSON file declares, "" when it declares none; false with the errors when it does not parse.
bool ReadKind(const AssetFile& file, std::string& kind, std::vector<std::string>& errors) {
    std::ifstream in(file.file, std::ios::binary);
    std::string text(std::istreambuf_iterator<char>(in), {});
    ReadContext context;
    context.file = file.displayName;
    Json document;
    if (ParseJson(text, document, context) && !document.is_object()) context.Error("expected a JSON object");
    for (const LoadError& e : context.errors) errors.push_back(e.Text());
    if (context.Failed()) return false;
    auto value = document.find("kind");
    if (value != document.end() && value->is_string()) kind = value->get<std::string>();
    return true;
}

} // namespace

bool HotReload::Start(std::string& error) {
    const std::string root = Paths::AssetsDir();
    if (root.empty()) return error = "there is no assets folder", false;
    return watcher_.Watch(root, error);
}

const std::vector<HotReload::Outcome>& HotReload::Poll() {
    outcomes_.clear();
    for (const std::string& relative : watcher_.Poll())
        if (HasJsonExtension(relative)) outcomes_.push_back(ReloadFile(relative));
    return outcomes_;
}

HotReload::Outcome HotReload::ReloadFile(const std::string& relative) {
    Outcome outcome;
    outcome.displayName = Resources::DisplayName(relative);
    std::vector<std::string> logged;
    const int listener = Log::Subscribe([&](const LogMessage& m) {
        if (m.type == LogType::Error || m.type == LogType::Exception) logged.push_back(m.text);
    });
    AssetFile found;
    std::string error;
    const std::string path = relative.substr(0, relative.size() - 5);
    if (!Resources::ResolveFile(path, {".json"}, found, error)) {
        Log::Unsubscribe(listener);
        outcome.errors.push_back(outcome.displayName + ": " + error);
        return outcome;
    }

    std::vector<Resources::Reloaded> reloaded = Resources::LoadAgain(found.file);
    if (reloaded.empty()) {
        // Nothing uses the file yet: load it as what it says it is, so a broken save is reported
        // now rather than when a level first needs it.
        std::string kind;
        bool ok = ReadKind(found, kind, logged);
        if (ok && kind == "prefab")
            ok = Resources::Load<Prefab>(path) != nullptr;
        else if (ok && kind == "data")
            ok = Resources::Load<DataAsset>(path) != nullptr;
        outcome.loaded = ok && logged.empty();
    } else {
        bool allLoaded = true;
        for (const Resources::Reloaded& r : reloaded) allLoaded = allLoaded && r.fresh != nullptr;
        // One family failing keeps every version of the file as it was, so no user sees half a change.
        if (allLoaded) {
            for (Resources::Reloaded& r : reloaded) {
                if (applyInPlace && applyInPlace(*r.cached, *r.fresh)) {
                    ++outcome.reloaded;
                    continue;
                }
                if (dynamic_cast<const Prefab*>(r.cached.get())) outcome.prefabReplaced = true;
                Resources::Replace(*r.cached, r.fresh);
                ++outcome.reloaded;
            }
            kept_.erase(found.file);
            // Templates that instance a replaced prefab still hold the old one: read them again
            // when next asked for.
            if (outcome.prefabReplaced) {
                std::vector<std::string> keep{found.file};
                for (const auto& [file, assets] : kept_) keep.push_back(file);
                Resources::Forget(typeid(Prefab), keep);
            }
        } else {
            auto& kept = kept_[found.file];
            kept.clear();
            for (Resources::Reloaded& r : reloaded) kept.push_back(std::move(r.cached));
        }
        outcome.loaded = allLoaded;
    }
    Log::Unsubscribe(listener);
    if (!outcome.loaded) {
        outcome.errors = std::move(logged);
        if (outcome.errors.empty()) outcome.errors.push_back(outcome.displayName + ": could not be loaded");
    }
    return outcome;
}

} // namespace engine
