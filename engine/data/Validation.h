// Loads every prefab, level and data asset under an assets folder and collects every error: the
// check chainslash-validate runs over the game's data.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace engine {

struct ValidationReport {
    int prefabs = 0;
    int dataAssets = 0;
    // JSON files that are neither ("kind" missing), e.g. settings files.
    int skipped = 0;
    std::vector<std::string> errors;
};

// Types must be registered first. Uses `assetsDir` as the assets folder from now on.
ValidationReport ValidateAssets(const std::string& assetsDir);
void PrintReport(const ValidationReport& report, std::ostream& out);

} // namespace engine
