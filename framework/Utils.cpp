/*
 * Builds log lines with a coloured tag: "Save" and "done" give "[<color=cyan>Save</color>] done".
 */
#include "framework/Utils.h"

namespace Corvane {

std::string Utils::LogText(std::string_view tag, std::string_view message) {
    std::string text = "[<color=cyan>";
    text += tag;
    text += "</color>] ";
    text += message;
    return text;
}

// A null object is allowed and is tagged "null".
std::string Utils::LogText(const engine::GameObject* object, std::string_view message) {
    return LogText(object ? std::string_view(object->Name()) : std::string_view("null"), message);
}

} // namespace Corvane
