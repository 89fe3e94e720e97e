// Level-building aid: places one instance of a template under each of a list of containers, each
// reset to its container's origin.
#pragma once

#include "engine/core/Component.h"

#include <vector>

namespace engine {
template <class T>
class TypeBuilder;
}

class InstantInstantiator : public engine::Component {
public:
    static void Reflect(engine::TypeBuilder<InstantInstantiator>& t);

    void InstantiateAll();
    // The instance of `original` under `parent`; tools override how it is made.
    virtual engine::GameObject* CustomInstantiate(engine::GameObject* original, engine::Transform* parent);

    // Data files call it "template".
    engine::Handle<engine::GameObject> template_;
    std::vector<engine::Handle<engine::GameObject>> containers;
};
