// The 32 object layers by name. The physics settings file under assets/ names them; the data
// layer resolves "layer by name" in prefabs through this table.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace engine {

class Layers {
public:
    static constexpr int COUNT = 32;
    // -1 when no layer has this name.
    static int NameToLayer(std::string_view name);
    static const std::string& LayerToName(int layer);
    static void SetName(int layer, std::string name);
    // Bit mask of the named layers; unknown names add nothing.
    static uint32_t GetMask(std::initializer_list<std::string_view> names);
    // Back to the built-in names: "Default" = 0, "TransparentFX" = 1, "Ignore Raycast" = 2,
    // "Water" = 4, "UI" = 5.
    static void ResetToDefaults();
};

} // namespace engine
