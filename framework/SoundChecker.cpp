#include "framework/SoundChecker.h"

namespace Corvane {

SoundChecker& SoundChecker::Singleton() {
    static SoundChecker instance;
    return instance;
}

bool SoundChecker::Check(const std::string& name) {
    auto it = statusMap.find(name);
    if (it != statusMap.end() && it->second) return false;
    statusMap.insert_or_assign(name, true);
    return true;
}

} // namespace Corvane
