// Vectors as the advertisement runtime's text fields show them: "(x, y)", "(x, y, z)" and
// "(x, y, z, w)", each component written with a printf number format such as "%.2f".
#pragma once

#include "engine/core/Math.h"

#include <string>

class LunaSupport {
public:
    static constexpr const char* DEFAULT_FORMAT = "%.2f";

    static std::string Format(const engine::Vector2& v, const char* numberFormat = DEFAULT_FORMAT);
    static std::string Format(const engine::Vector3& v, const char* numberFormat = DEFAULT_FORMAT);
    static std::string Format(const engine::Vector4& v, const char* numberFormat = DEFAULT_FORMAT);
};
