/*
 * Keeps a shared list of lights that each light joins in OnEnable and leaves when disabled or
 * destroyed; Sun scans it for the strongest. registered_ mirrors membership, so repeated calls
 * neither add a light twice nor search for one already gone.
 */
#include "engine/render/Light.h"

#include "engine/data/Reflection.h"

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

// The strict comparison gives a tie to the light that registered first.
Light* Light::Sun() {
    Light* best = nullptr;
    for (Light* l : Registry())
        if (!best || l->intensity > best->intensity) best = l;
    return best;
}

void Light::Reflect(TypeBuilder<Light>& t) {
    t.Field("color", &Light::color)
        .Field("intensity", &Light::intensity, NOT_NEGATIVE)
        .Field("shadows", &Light::shadows)
        .Field("shadowStrength", &Light::shadowStrength, UNIT_INTERVAL)
        .Field("shadowBias", &Light::shadowBias)
        .Field("shadowNormalBias", &Light::shadowNormalBias);
}

} // namespace engine
