/*
 * Keeps a hit-point count that Damage holds between 0 and the maximum, and that Clear refills.
 */
#include "props/HPModule.h"

#include "engine/data/Reflection.h"

#include <algorithm>
#include <cstdint>

void HPModule::Setup(int maxHP) {
    _maxHP = maxHP;
    _currentHP = maxHP;
}

void HPModule::Clear() {
    _currentHP = _maxHP;
}

void HPModule::Damage(int damage) {
    if (_currentHP <= 0) return;
    // Wide arithmetic: a huge hit must not wrap around into a heal.
    const int64_t remaining = static_cast<int64_t>(_currentHP) - damage;
    // With a maximum of 10 and 4 left, damage 7 ends at 0 and damage -9 ends at 10.
    _currentHP = static_cast<int>(std::max<int64_t>(0, std::min<int64_t>(remaining, _maxHP)));
}

void HPModule::Reflect(engine::TypeBuilder<HPModule>& t) {
    t.Field("_maxHP", &HPModule::_maxHP).Field("_currentHP", &HPModule::_currentHP);
}
