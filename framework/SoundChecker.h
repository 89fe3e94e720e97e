// The once-per-frame guard of sound names: the main system clears it every frame, so each sound
// name starts at most once per frame through it.
#pragma once

#include <string>
#include <vector>

namespace Corvane {

class SoundChecker {
public:
    static SoundChecker& Singleton();

    // True the first time a name is asked for since the last Clear.
    bool Check(const std::string& name);
    // Names stay, marked unasked: a name asked every frame is copied in only once.
    void Clear() {
        for (Entry& entry : entries) entry.asked = false;
    }

private:
    // Names kept ready with room for a sound's path, so that a sound first played mid-level (a
    // boss's next phase) allocates nothing.
    static constexpr size_t KEPT_NAMES = 64;
    static constexpr size_t NAME_ROOM = 48;

    SoundChecker();

    struct Entry {
        std::string name;
        bool asked = false;
    };
    // The first `used` entries hold names; the rest wait with their room.
    std::vector<Entry> entries;
    size_t used = 0;
};

} // namespace Corvane
