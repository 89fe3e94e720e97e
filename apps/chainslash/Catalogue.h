// Chooses the level catalogue the game plays (--catalogue NAME), overriding the level-table
// draw the main system applies at start-up.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace Corvane {
class LevelMasterData;
}
class RunReport;

inline constexpr const char* CATALOGUE_FOLDER = "Levels/Catalogues/";

// Names of the catalogues in the asset folder, sorted.
std::vector<std::string> CatalogueNames();
// The catalogue NAME; null with `error` set when there is none or it has no levels.
std::shared_ptr<Corvane::LevelMasterData> LoadCatalogue(const std::string& name, std::string& error);
// Makes the game built under `report` play `catalogue` whatever the level-table draw. Call after
// BuildGame and before the first frame.
void UseCatalogue(RunReport& report, const std::shared_ptr<Corvane::LevelMasterData>& catalogue);
