// The once-per-frame guard of sound names: the main system clears it every frame, so each sound
// name starts at most once per frame through it.
#pragma once

#include <string>
#include <unordered_map>

namespace Corvane {

class SoundChecker {
public:
    static SoundChecker& Singleton();

    // True the first time a name is asked for since the last Clear.
    bool Check(const std::string& name);
    // Names stay in the map, marked unasked: a name asked every frame allocates only once.
    void Clear() {
        for (auto& entry : statusMap) entry.second = false;
    }

private:
    SoundChecker() { statusMap.reserve(32); }

    std::unordered_map<std::string, bool> statusMap;
};

} // namespace Corvane
