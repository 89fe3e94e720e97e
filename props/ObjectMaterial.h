// Tags a body with the material its impact sounds are made of, and a group whose members are
// silent against each other (the ragdolls put all their bodies in one group).
#pragma once

#include "engine/core/Component.h"

namespace engine {
template <class T>
class TypeBuilder;
}

class ObjectMaterial : public engine::Component {
public:
    // Data may hold numbers outside the named ones; those sound as Common.
    enum class Type : int {
        Common = 0,
        Metal = 1,
        Toy = 2,
        Clay = 3,
        Soft = 4,
        Lightning = 5,
        Glass = 6,
        Chicken = 7,
    };
    static constexpr int NO_GROUP = -1;

    Type MaterialType() const { return type; }
    void SetMaterialType(Type value) { type = value; }
    int GroupId() const { return groupId; }
    void SetGroupId(int value) { groupId = value; }

    Type type = Type::Common;
    // NO_GROUP: sounds against everything.
    int groupId = NO_GROUP;

    static void Reflect(engine::TypeBuilder<ObjectMaterial>& t);
};
