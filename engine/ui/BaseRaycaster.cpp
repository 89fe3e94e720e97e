/*
 * Keeps one shared list of the enabled raycasters, which All hands out by reference.
 */
#include "engine/ui/BaseRaycaster.h"

#include <algorithm>

namespace engine {

namespace {
std::vector<BaseRaycaster*>& Registry() {
    static std::vector<BaseRaycaster*> raycasters;
    return raycasters;
}
} // namespace

BaseRaycaster::~BaseRaycaster() {
    Unregister();
}

const std::vector<BaseRaycaster*>& BaseRaycaster::All() {
    return Registry();
}

void BaseRaycaster::OnEnable() {
    if (registered_) return;
    Registry().push_back(this);
    registered_ = true;
}

void BaseRaycaster::OnDisable() {
    Unregister();
}

void BaseRaycaster::OnDestroy() {
    Unregister();
}

// OnDisable, OnDestroy and the destructor all end here; registered_ lets whichever comes first do
// the removal and the others do nothing.
void BaseRaycaster::Unregister() {
    if (!registered_) return;
    std::erase(Registry(), this);
    registered_ = false;
}

} // namespace engine
