/*
 * Finds level catalogues as .json files in the asset folder, loads one by name and puts it into a
 * built game. Loading checks the name against the folder listing first, so a mistyped name gives a
 * message with the valid names instead of a failed load. Applying a catalogue writes it to the
 * main system and to the level tables below it, because the start-up choice would otherwise
 * replace it.
 */
#include "Catalogue.h"

#include "RunReport.h"

#include "abtests/LevelTableTest.h"
#include "engine/core/GameObject.h"
#include "engine/core/Paths.h"
#include "engine/data/Resources.h"
#include "framework/LevelMasterData.h"
#include "framework/MainSystem.h"

#include <algorithm>
#include <filesystem>

std::vector<std::string> CatalogueNames() {
    std::vector<std::string> names;
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::path(engine::Paths::AssetsDir()) / CATALOGUE_FOLDER;
    // A folder that cannot be opened gives an empty list here, because the error code takes the
    // place of an exception. The name is the file name without its extension: V14_1.json becomes
    // V14_1.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.path().extension() == ".json") names.push_back(entry.path().stem().string());
    // Directory order is unspecified; sorting keeps the list in error messages stable.
    std::sort(names.begin(), names.end());
    return names;
}

std::shared_ptr<Corvane::LevelMasterData> LoadCatalogue(const std::string& name, std::string& error) {
    const std::vector<std::string> known = CatalogueNames();
    if (std::find(known.begin(), known.end(), name) == known.end()) {
        error = "no level catalogue \"" + name + "\"; known:";
        for (const std::string& k : known) error += " " + k;
        return nullptr;
    }
    auto catalogue = engine::Resources::Load<Corvane::LevelMasterData>(CATALOGUE_FOLDER + name);
    if (!catalogue) {
        error = "the level catalogue \"" + name + "\" could not be loaded (see the log)";
        return nullptr;
    }
    if (catalogue->Count() == 0) {
        error = "the level catalogue \"" + name + "\" has no levels";
        return nullptr;
    }
    return catalogue;
}

void UseCatalogue(RunReport& report, const std::shared_ptr<Corvane::LevelMasterData>& catalogue) {
    auto* main = report.gameObject()->GetComponent<Corvane::MainSystem>();
    if (main) main->levelMasterData = catalogue;
    // The main system takes the level-table unit's choice at start-up, so every case of it, and
    // the default it falls back to, must name this catalogue too.
    engine::GameObject* root = main ? main->gameObject() : report.gameObject();
    for (LevelTableTest* table : root->GetComponentsInChildren<LevelTableTest>(true)) {
        bool hasDefault = false;
        for (LevelTableTest::Item& item : table->items) {
            item.Data = catalogue;
            hasDefault =
                hasDefault || Pelkin::HyperCasual::EnumName(item.Name) == LevelTableTest::DEFAULT_CASE;
        }
        // The item is added after the loop, since growing the vector inside it would invalidate
        // the loop's iterators.
        if (!hasDefault) {
            LevelTableTest::Item fallback;
            fallback.Name = LevelTableTest::Names::V14_1;
            fallback.Data = catalogue;
            table->items.push_back(fallback);
        }
    }
}
