/*
 * Walks the containers in list order, makes one instance per live container through the
 * overridable CustomInstantiate, then resets that instance's local transform. Earlier instances
 * are not remembered, so a second call adds another set beside the first.
 */
#include "presentation/InstantInstantiator.h"

#include "engine/core/GameObject.h"
#include "engine/data/Reflection.h"

using namespace engine;

GameObject* InstantInstantiator::CustomInstantiate(GameObject* original, Transform* parent) {
    return Instantiate(original, parent);
}

void InstantInstantiator::InstantiateAll() {
    GameObject* original = template_.Get();
    if (!original) return;
    for (const Handle<GameObject>& container : containers) {
        GameObject* parent = container.Get();
        if (!parent) continue;
        GameObject* instance = CustomInstantiate(original, parent->transform());
        if (!instance) continue;
        Transform* t = instance->transform();
        // Set after parenting, because local values are relative to the container: the instance
        // lands on it whatever offset the template had.
        t->SetLocalPosition(Vec3::Zero);
        t->SetLocalRotation(Quat::Identity);
        t->SetLocalScale(Vec3::One);
    }
}

void InstantInstantiator::Reflect(engine::TypeBuilder<InstantInstantiator>& t) {
    t.Field("template", &InstantInstantiator::template_)
        .Field("containers", &InstantInstantiator::containers)
        .Method("InstantiateAll", &InstantInstantiator::InstantiateAll);
}
