/*
 * Turns presses on the game screen into digits and keeps the latest ones in a sliding window as
 * long as the password, compared after each new digit. Awake must run first because it settles the
 * password and sizes the window; while the window is empty a press adds nothing.
 */
#include "services/HiddenCommand.h"

#include "engine/core/Log.h"
#include "engine/data/Asset.h"
#include "engine/data/Reflection.h"
#include "engine/data/Resources.h"
#include "engine/render/Screen.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace Pelkin::HyperCasual {

void HiddenCommand::Reflect(engine::TypeBuilder<HiddenCommand>& t) {
    t.Field("password", &HiddenCommand::password);
}

void HiddenCommand::Awake() {
    if (password.empty())
        if (const auto file = engine::Resources::Load<engine::TextAsset>(SETTINGS_PATH)) {
            // Parsing with exceptions off turns malformed JSON into a value that is no object, so
            // it ends in the error log below.
            const nlohmann::json json = nlohmann::json::parse(file->text, nullptr, false);
            const auto it = json.is_object() ? json.find("hiddenCommandPassword") : json.end();
            if (json.is_object() && it != json.end() && it->is_string())
                password = it->get<std::string>();
            else
                engine::Log::Error(std::string(SETTINGS_PATH) + " has no hiddenCommandPassword string");
        }
    // 1.
    if (password.empty()) password = NO_PASSWORD;
    // With NO_PASSWORD the two strings start equal, but they are compared only after a digit has
    // been pushed.
    word.assign(password.size(), ' ');
}

void HiddenCommand::Raycast(const engine::PointerEventData& eventData,
                            std::vector<engine::RaycastResult>& /*resultAppendList*/) {
    // 2.
    if (down) {
        down = eventData.eligibleForClick;
        return;
    }
    if (!eventData.eligibleForClick) return;
    const float width = static_cast<float>(engine::Screen::width());
    const float height = static_cast<float>(engine::Screen::height());
    // On a 1080 x 1920 screen a press at (900, 200) gives column 2 and row 0, so digit 3. Flooring
    // before the cast keeps a slightly negative position out of cell 0.
    const int column = static_cast<int>(std::floor(eventData.position.x * 3 / width));
    const int row = static_cast<int>(std::floor(eventData.position.y * 3 / height));
    if (column >= 0 && column < 3 && row >= 0 && row < 3 && !word.empty()) {
        word.erase(0, 1);
        word.push_back(static_cast<char>('1' + column + 3 * row));
        if (word == password && onMatch) onMatch();
    }
    down = true;
}

} // namespace Pelkin::HyperCasual
