// Loads every prefab, level and data asset under an assets folder and collects every error: the
// check chainslash-validate runs over the game's data.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace engine {

class DataAsset;
class Prefab;

struct ValidationReport {
    int prefabs = 0;
    int dataAssets = 0;
    // JSON files that are neither: no "kind" (e.g. settings files) or one of the rules' otherKinds.
    int skipped = 0;
    std::vector<std::string> errors;
};

// What the game adds to loading every file. Errors logged inside the checks are collected too.
struct ValidationRules {
    // Kinds of files other loaders read (the render layer's materials and meshes); any other
    // "kind" is a misspelling.
    std::vector<std::string> otherKinds = {"material", "mesh"};
    // Each prefab or level that loaded; `displayName` names its file in messages.
    std::function<void(const Prefab& prefab, const std::string& displayName, ValidationReport& report)>
        prefab;
    std::function<void(const DataAsset& asset, const std::string& displayName, ValidationReport& report)>
        dataAsset;
    // Once after every file, while everything loaded is still cached.
    std::function<void(ValidationReport& report)> finish;
};

// Types must be registered first. Uses `assetsDir` as the assets folder from now on.
ValidationReport ValidateAssets(const std::string& assetsDir, const ValidationRules& rules = {});
void PrintReport(const ValidationReport& report, std::ostream& out);

} // namespace engine
