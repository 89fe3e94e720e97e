// chainslash-validate [--assets DIR]: loads every prefab, level and data asset, checks the game's
// own rules over them and the fonts, and reports every error; exits with 1 when there is any.
#include "GameAssetRules.h"
#include "GameSetup.h"

#include "engine/core/Log.h"
#include "engine/core/Paths.h"
#include "engine/data/Validation.h"
#include "engine/physics/Physics.h"

#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    std::string assets;
    for (int i = 1; i < argc; ++i) {
        // An empty or repeated folder would quietly check another folder than the one named.
        if (std::strcmp(argv[i], "--assets") == 0 && i + 1 < argc && *argv[i + 1] != '\0' && assets.empty()) {
            assets = argv[++i];
        } else {
            std::cerr << "usage: chainslash-validate [--assets DIR]\n";
            return 2;
        }
    }
    // Errors are printed once, in the report.
    engine::Log::SetStderrLevel(engine::LogType::Exception);
    // Every module's types, so that files naming them can be read.
    RegisterGameTypes();
    if (assets.empty()) assets = engine::Paths::AssetsDir();
    if (assets.empty()) {
        std::cerr << "chainslash-validate: no assets folder found; pass --assets DIR\n";
        return 1;
    }
    // Levels name layers from the physics settings; a running game reads them before its first level.
    const std::string physicsSettings = (std::filesystem::path(assets) / "Settings/Physics.json").string();
    if (std::filesystem::exists(physicsSettings) && !engine::Physics::LoadSettings(physicsSettings)) {
        std::cerr << "chainslash-validate: " << physicsSettings << " cannot be read\n";
        return 1;
    }
    engine::ValidationReport report = engine::ValidateAssets(assets, GameAssetRules());
    engine::PrintReport(report, std::cout);
    return report.errors.empty() ? 0 : 1;
}
