/*
 * Builds vector text in two steps: Join walks the components and places brackets and commas,
 * Number prints one component, and the Format overloads differ in how many components they pass.
 */
#include "slash/playable/LunaSupport.h"

#include <cstdio>
#include <initializer_list>

namespace {

// The format receives one double, so it must hold a single floating-point conversion. Output past
// 63 characters is cut by the buffer size.
std::string Number(float value, const char* numberFormat) {
    char text[64];
    const int n = std::snprintf(text, sizeof text, numberFormat, static_cast<double>(value));
    // A format that writes nothing usable falls back to the default, so a bad setting still shows.
    if (n <= 0) std::snprintf(text, sizeof text, LunaSupport::DEFAULT_FORMAT, static_cast<double>(value));
    return text;
}

// With "%.2f", 1 and 2.5 become "(1.00, 2.50)".
std::string Join(std::initializer_list<float> components, const char* numberFormat) {
    std::string out = "(";
    bool first = true;
    for (float c : components) {
        if (!first) out += ", ";
        out += Number(c, numberFormat);
        first = false;
    }
    return out + ")";
}

} // namespace

std::string LunaSupport::Format(const engine::Vector2& v, const char* numberFormat) {
    return Join({v.x, v.y}, numberFormat);
}

std::string LunaSupport::Format(const engine::Vector3& v, const char* numberFormat) {
    return Join({v.x, v.y, v.z}, numberFormat);
}

std::string LunaSupport::Format(const engine::Vector4& v, const char* numberFormat) {
    return Join({v.x, v.y, v.z, v.w}, numberFormat);
}
