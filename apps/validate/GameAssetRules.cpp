/*
 * Builds the game's own checks as a set of callbacks for the engine's asset validation. The prefab
 * callback looks at slash pools and level tables, the data asset callback at level catalogues, and
 * the last one at the font files. Each check appends readable messages to the shared report's
 * errors and carries on, so one run can list many faults. Nothing is thrown or returned to signal
 * a failed rule.
 */
#include "GameAssetRules.h"

#include "abtests/LevelTableTest.h"
#include "engine/core/GameObject.h"
#include "engine/core/Paths.h"
#include "engine/data/Prefab.h"
#include "engine/data/Reflection.h"
#include "engine/data/Resources.h"
#include "engine/ui/Font.h"
#include "framework/LevelContracts.h"
#include "framework/LevelMasterData.h"
#include "slash/SlashManager.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Text without a font of its own is drawn with these (engine::Font::Default and DefaultBold).
const char* const REQUIRED_FONTS[] = {"Fonts/DejaVuSans.ttf", "Fonts/DejaVuSans-Bold.ttf"};

// Builds the start of a message that leads to the object at fault. An empty path means the object
// is the root itself, so the root's name stands in and the quotes are never left empty.
std::string Place(const std::string& displayName, const engine::GameObject& root,
                  const engine::GameObject& object) {
    const std::string path = engine::detail::PathFromRoot(&root, &object);
    return displayName + ": object '" + (path.empty() ? root.Name() : path) + "': ";
}

void CheckSlashPools(const engine::GameObject& root, const std::string& displayName,
                     engine::ValidationReport& report) {
    // CheckMaxCount answers with the problem in words, or an empty string when the count is
    // acceptable, so the limits stay with SlashManager.
    for (const SlashManager* manager : root.GetComponentsInChildren<SlashManager>(true))
        if (const std::string problem = SlashManager::CheckMaxCount(manager->maxCount); !problem.empty())
            report.errors.push_back(Place(displayName, root, *manager->gameObject()) + "SlashManager " +
                                    problem);
}

// The first level load plays the catalogue a case draws; one with no levels fails it for good.
void CheckLevelTables(const engine::GameObject& root, const std::string& displayName,
                      engine::ValidationReport& report) {
    for (const LevelTableTest* table : root.GetComponentsInChildren<LevelTableTest>(true)) {
        // Goes through every case, not just the one a run would draw, so a broken catalogue shows
        // up whichever case is picked.
        for (const std::string& value : table->Cases()) {
            const std::string where =
                Place(displayName, root, *table->gameObject()) + "LevelTableTest case '" + value + "'";
            // The pick may fall back to the default case, so null means that neither gave a
            // catalogue. Null has to be ruled out before Count is called.
            const std::shared_ptr<Corvane::LevelMasterData> catalogue = table->PickDataOrDefault(value);
            if (!catalogue)
                report.errors.push_back(where + " has no level catalogue, nor has the default '" +
                                        LevelTableTest::DEFAULT_CASE + "'");
            else if (catalogue->Count() == 0)
                report.errors.push_back(where + " plays the catalogue '" + catalogue->Path() +
                                        "', which has no levels");
        }
    }
}

// Every entry must load as a template whose root carries a level component.
void CheckCatalogue(const Corvane::LevelMasterData& catalogue, const std::string& displayName,
                    engine::ValidationReport& report) {
    // The index goes into the message as a path into the asset's data, so entry 3 is reported
    // under /fields/leveList/3 and can be found even when the same level is listed twice.
    for (int i = 0; i < catalogue.Count(); ++i) {
        const std::string path = catalogue.GetPath(i);
        const std::string where =
            displayName + ": /fields/leveList/" + std::to_string(i) + ": level '" + path + "'";
        // A failed load and a template without a root get the same message, and testing both first
        // makes the component lookup on the root valid.
        auto level = engine::Resources::Load<engine::Prefab>(path);
        if (!level || !level->Root())
            report.errors.push_back(where + " cannot be loaded");
        else if (!level->Root()->GetComponent<Corvane::ILevel>())
            report.errors.push_back(where + " has no level component on its root");
    }
}

// First confirms that the fallback fonts exist, then reads every .ttf and .otf file under the
// assets folder, whether or not anything refers to it.
void CheckFonts(engine::ValidationReport& report) {
    const std::string root = engine::Paths::AssetsDir();
    std::error_code ec;
    for (const char* font : REQUIRED_FONTS)
        if (!fs::is_regular_file(fs::path(root) / font, ec))
            report.errors.push_back(engine::Resources::DisplayName(font) +
                                    ": missing; text without a font of its own is drawn with it");
    // Building the iterator resets ec, so a missing font noted above does not stop the walk. With
    // the error code overloads, a folder that cannot be read ends the loop instead of throwing.
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::path extension = it->path().extension();
        if (extension != ".ttf" && extension != ".otf") continue;
        std::ifstream in(it->path(), std::ios::binary);
        // The extra parentheses around the first iterator matter: without them this line would
        // declare a function, not a vector filled from the file.
        std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!engine::Font::TablesFit(data)) {
            report.errors.push_back(
                engine::Resources::DisplayName(fs::relative(it->path(), root).generic_string()) +
                ": not a TrueType font (its table directory does not fit the file)");
            // The error is already in the report, so only data whose table directory fits goes on
            // to FromMemory.
            continue;
        }
        // Logs why a file that looks right is still not a usable font.
        engine::Font::FromMemory(std::move(data), it->path().string());
    }
}

} // namespace

// The lambdas capture nothing, so the returned rules can be kept and called after this function
// has ended.
engine::ValidationRules GameAssetRules() {
    engine::ValidationRules rules;
    rules.prefab = [](const engine::Prefab& prefab, const std::string& displayName,
                      engine::ValidationReport& report) {
        // Both checks take the root by reference, so a prefab without one has to leave here.
        if (!prefab.Root()) return;
        CheckSlashPools(*prefab.Root(), displayName, report);
        CheckLevelTables(*prefab.Root(), displayName, report);
    };
    rules.dataAsset = [](const engine::DataAsset& asset, const std::string& displayName,
                         engine::ValidationReport& report) {
        // Data assets of other types give a null cast and pass without a check.
        if (auto* catalogue = dynamic_cast<const Corvane::LevelMasterData*>(&asset))
            CheckCatalogue(*catalogue, displayName, report);
    };
    // Fonts belong to no single prefab or data asset, so this check takes only the report.
    rules.finish = CheckFonts;
    return rules;
}
