/*
 * Remembers which names were asked for by a linear search over reused entries, marking each as
 * asked until it is cleared.
 */
#include "framework/SoundChecker.h"

namespace Corvane {

SoundChecker& SoundChecker::Singleton() {
    static SoundChecker instance;
    return instance;
}

SoundChecker::SoundChecker() : entries(KEPT_NAMES) {
    for (Entry& entry : entries) entry.name.reserve(NAME_ROOM);
}

bool SoundChecker::Check(const std::string& name) {
    for (size_t i = 0; i < used; ++i) {
        Entry& entry = entries[i];
        if (entry.name != name) continue;
        if (entry.asked) return false;
        entry.asked = true;
        return true;
    }
    // Grows only when a 65th distinct name arrives; the new entry lacks reserved room.
    if (used == entries.size()) entries.emplace_back();
    entries[used].name.assign(name);
    entries[used].asked = true;
    ++used;
    return true;
}

} // namespace Corvane
