/*
 * Turns asset files into objects for Resources. ReadFile brings in the whole file, which is then
 * parsed as a prefab or typed data, or kept as text or bytes. RegisterDataTypes installs the
 * reflection hooks and the built-in loaders, while RegisterDataAssetLoader adds one for a further
 * data type. A failed load logs its problems and yields null.
 */
#include "engine/data/DataTypes.h"

#include "engine/core/Log.h"
#include "engine/data/Prefab.h"
#include "engine/data/Reflection.h"
#include "engine/data/Resources.h"

#include <fstream>
#include <iterator>

namespace engine {
namespace {

// Binary mode keeps line endings and zero bytes intact, so text and binary loaders can share this.
// After a failed read `out` may hold part of the file.
bool ReadFile(const AssetFile& file, std::string& out) {
    std::ifstream in(file.file, std::ios::binary);
    if (!in) {
        Log::Error(file.displayName + ": cannot be opened");
        return false;
    }
    out.assign(std::istreambuf_iterator<char>(in), {});
    if (in.bad()) {
        Log::Error(file.displayName + ": cannot be read");
        return false;
    }
    return true;
}

void LogErrors(const std::vector<LoadError>& errors) {
    for (const LoadError& e : errors) Log::Error(e.Text());
}

std::shared_ptr<Asset> LoadPrefab(const AssetFile& file) {
    std::string text;
    if (!ReadFile(file, text)) return nullptr;
    std::vector<LoadError> errors;
    GameObject* root = ReadPrefabText(text, file.displayName, errors);
    // Errors are logged even when a root comes back; only the root pointer decides success.
    LogErrors(errors);
    return root ? std::make_shared<Prefab>(root) : nullptr;
}

// Loads any registered data asset; `expected` is the type asked for (a base of the file's type).
std::shared_ptr<Asset> LoadData(const AssetFile& file, std::type_index expected) {
    std::string text;
    if (!ReadFile(file, text)) return nullptr;
    std::vector<LoadError> errors;
    std::shared_ptr<DataAsset> asset = ReadDataAssetText(text, file.displayName, errors);
    LogErrors(errors);
    if (!asset) return nullptr;
    const TypeInfo* wanted = TypeRegistry::Find(expected);
    // The type check is skipped when the wanted type is unregistered or has no asset cast; the
    // asset is then returned as read.
    if (wanted && wanted->fromAsset && !wanted->fromAsset(asset.get())) {
        // typeid on a reference to a polymorphic object gives its actual type, so the message
        // names what the file really holds.
        const DataAsset& held = *asset;
        Log::Error(file.displayName + ": holds a " + TypeDisplayName(typeid(held)) + ", not a " +
                   wanted->name);
        return nullptr;
    }
    return asset;
}

} // namespace

namespace detail {

void RegisterDataAssetLoader(std::type_index type) {
    // The lambda keeps its own copy of the type, so each registration checks files against the
    // type it was made for.
    Resources::AddLoader(type, "data", {".json"}, [type](const AssetFile& f) { return LoadData(f, type); });
}

} // namespace detail

void RegisterDataTypes() {
    static bool registered = false;
    if (registered) return;
    // Set before the work, so a nested or repeated call adds no second set of loaders.
    registered = true;
    InstallReflectionHooks();
    Resources::AddLoader(typeid(Prefab), "prefab", {".json"}, &LoadPrefab);
    Resources::AddLoader(typeid(DataAsset), "data", {".json"},
                         [](const AssetFile& f) { return LoadData(f, typeid(DataAsset)); });
    Resources::RegisterLoader<TextAsset>({".txt", ".json", ".csv"}, [](const AssetFile& f) {
        auto asset = std::make_shared<TextAsset>();
        return ReadFile(f, asset->text) ? asset : nullptr;
    });
    Resources::RegisterLoader<BytesAsset>({".bytes", ".vox"},
                                          [](const AssetFile& f) -> std::shared_ptr<BytesAsset> {
                                              std::string raw;
                                              if (!ReadFile(f, raw)) return nullptr;
                                              auto asset = std::make_shared<BytesAsset>();
                                              // Converting char to uint8_t keeps the bit pattern:
                                              // a signed -1 becomes 255.
                                              asset->bytes.assign(raw.begin(), raw.end());
                                              return asset;
                                          });
}

} // namespace engine
