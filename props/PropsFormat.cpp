/*
 * Formats a float through std::to_chars, so 0.1f gives 0.1; std::to_string, which would give
 * 0.100000, serves only on error.
 */
#include "props/PropsFormat.h"

#include <charconv>

std::string FormatNumber(float value) {
    char buffer[32];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (error != std::errc()) return std::to_string(value);
    return std::string(buffer, end);
}
