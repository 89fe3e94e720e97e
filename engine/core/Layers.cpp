/*
 * Maps between layer numbers and names through one process-wide table, filled with the built-in
 * names on first use. Lookups, masks and renames all go through that table, so a rename affects
 * later lookups until the defaults are restored. Out-of-range numbers are ignored or give an empty
 * name.
 */
#include "engine/core/Layers.h"

#include <cstdint>

namespace engine {
namespace {

std::array<std::string, Layers::COUNT> DefaultNames() {
    std::array<std::string, Layers::COUNT> names{};
    names[0] = "Default";
    names[1] = "TransparentFX";
    names[2] = "Ignore Raycast";
    names[4] = "Water";
    names[5] = "UI";
    return names;
}

std::array<std::string, Layers::COUNT>& Names() {
    static std::array<std::string, Layers::COUNT> names = DefaultNames();
    return names;
}

} // namespace

int Layers::NameToLayer(std::string_view name) {
    // Unnamed layers hold empty strings, so an empty name would match the first of them.
    if (name.empty()) return -1;
    const auto& names = Names();
    for (int i = 0; i < COUNT; ++i)
        if (names[i] == name) return i;
    return -1;
}

const std::string& Layers::LayerToName(int layer) {
    static const std::string none;
    if (layer < 0 || layer >= COUNT) return none;
    return Names()[layer];
}

void Layers::SetName(int layer, std::string name) {
    if (layer >= 0 && layer < COUNT) Names()[layer] = std::move(name);
}

uint32_t Layers::GetMask(std::initializer_list<std::string_view> names) {
    uint32_t mask = 0;
    for (std::string_view n : names) {
        int layer = NameToLayer(n);
        if (layer >= 0) mask |= 1u << layer;
    }
    return mask;
}

void Layers::ResetToDefaults() {
    Names() = DefaultNames();
}

} // namespace engine
