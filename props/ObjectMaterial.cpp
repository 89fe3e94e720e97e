/*
 * Exposes the sound material and the group number to level data.
 */
#include "props/ObjectMaterial.h"

#include "engine/data/Reflection.h"

void ObjectMaterial::Reflect(engine::TypeBuilder<ObjectMaterial>& t) {
    t.Field("type", &ObjectMaterial::type).Field("groupId", &ObjectMaterial::groupId);
}
