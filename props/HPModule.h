// A plain integer hit-point counter; the fragile ragdoll gives one to each jointed body part.
#pragma once

#include "engine/core/Component.h"

namespace engine {
template <class T>
class TypeBuilder;
}

class HPModule : public engine::Component {
public:
    void Setup(int maxHP);
    // Back to full.
    void Clear();
    // A living module ends within [0, MaxHP] (negative damage heals); a dead one stays as it is.
    void Damage(int damage);

    bool IsAlive() const { return _currentHP > 0; }
    bool IsDead() const { return _currentHP <= 0; }
    int MaxHP() const { return _maxHP; }
    // Plain setters; they keep no invariant.
    void SetMaxHP(int value) { _maxHP = value; }
    int CurrentHP() const { return _currentHP; }
    void SetCurrentHP(int value) { _currentHP = value; }

    static void Reflect(engine::TypeBuilder<HPModule>& t);

private:
    int _maxHP = 1;
    int _currentHP = 1;
};
