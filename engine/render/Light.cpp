#include "engine/render/Light.h"

#include <algorithm>

namespace engine {

namespace {
std::vector<Light*>& Registry() {
    static std::vector<Light*> all;
    return all;
}
} // namespace

void Light::OnEnable() {
    if (registered_) return;
    Registry().push_back(this);
    registered_ = true;
}
void Light::OnDisable() {
    Unregister();
}
void Light::OnDestroy() {
    Unregister();
}
void Light::Unregister() {
    if (!registered_) return;
    std::erase(Registry(), this);
    registered_ = false;
}

const std::vector<Light*>& Light::All() {
    return Registry();
}

Light* Light::Sun() {
    Light* best = nullptr;
    for (Light* l : Registry())
        if (!best || l->intensity > best->intensity) best = l;
    return best;
}

} // namespace engine
