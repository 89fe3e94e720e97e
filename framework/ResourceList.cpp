/*
 * Finds paths by index or by name; a name once found is answered from the cache, so later edits to
 * its list entry go unseen.
 */
#include "framework/ResourceList.h"

namespace Corvane {

std::string ResourceList::GetPath(int index) const {
    if (index < 0 || index >= Count()) return {};
    return list[static_cast<size_t>(index)].Path;
}

std::string ResourceList::GetPath(const std::string& name) {
    if (auto hit = cache.find(name); hit != cache.end()) return hit->second;
    for (const ResourceData& entry : list)
        if (entry.Name == name) {
            cache.emplace(name, entry.Path);
            return entry.Path;
        }
    return {};
}

} // namespace Corvane
