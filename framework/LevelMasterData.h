// The level catalogue: level-template resource paths in play order. The main system plays them
// in a loop; the level-table experiment can swap the whole catalogue.
#pragma once

#include "engine/data/Asset.h"
#include "engine/data/Reflection.h"

#include <string>
#include <vector>

namespace Corvane {

class LevelMasterData : public engine::DataAsset {
public:
    int Count() const { return static_cast<int>(leveList.size()); }
    // Empty when index is out of range.
    std::string GetPath(int index) const {
        if (index < 0 || index >= Count()) return {};
        return leveList[static_cast<size_t>(index)];
    }
    const std::vector<std::string>& LeveList() const { return leveList; }

    // Informational only; look-ups use the paths as they are.
    std::string resourcesPath = "Local/Resources";
    std::vector<std::string> leveList;

    static void Reflect(engine::TypeBuilder<LevelMasterData>& t) {
        t.Field("resourcesPath", &LevelMasterData::resourcesPath)
            .Field("leveList", &LevelMasterData::leveList);
    }
};

} // namespace Corvane
