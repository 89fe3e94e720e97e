// A name-to-path list of resources (animation clips, sounds, templates) with a cache of the names
// already looked up. Read-only at run time apart from the cache.
#pragma once

#include "engine/data/Asset.h"
#include "engine/data/Reflection.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace Corvane {

struct ResourceData {
    std::string Name;
    std::string Path;

    static void Reflect(engine::TypeBuilder<ResourceData>& t) {
        t.Field("Name", &ResourceData::Name).Field("Path", &ResourceData::Path);
    }
};

class ResourceList : public engine::DataAsset {
public:
    int Count() const { return static_cast<int>(list.size()); }
    const std::vector<ResourceData>& List() const { return list; }
    // Empty when out of range.
    std::string GetPath(int index) const;
    // The first entry with exactly this name wins; misses are not cached.
    std::string GetPath(const std::string& name);

    std::vector<ResourceData> list;

    static void Reflect(engine::TypeBuilder<ResourceList>& t) { t.Field("list", &ResourceList::list); }

private:
    std::unordered_map<std::string, std::string> cache;
};

} // namespace Corvane
