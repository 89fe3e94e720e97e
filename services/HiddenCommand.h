// A secret tap code on the game screen: the screen is a 3 x 3 grid of digits 1 to 9 (1 at the
// bottom left), and tapping the password's cells in order invokes onMatch; the system service
// opens the developers' tools with it. A raycaster that never reports a hit, so it sees every
// press without taking the pointer from the game.
#pragma once

#include "engine/ui/BaseRaycaster.h"

#include <functional>
#include <string>

namespace engine {
template <class T>
class TypeBuilder;
}

namespace Pelkin::HyperCasual {

class HiddenCommand : public engine::BaseRaycaster {
public:
    static constexpr const char* SETTINGS_PATH = "Settings/DebugTools";
    // Stands in for a missing password; no tap produces a space, so it never matches.
    static constexpr const char* NO_PASSWORD = "         ";

    static void Reflect(engine::TypeBuilder<HiddenCommand>& t);

    void Awake() override;
    void Raycast(const engine::PointerEventData& eventData,
                 std::vector<engine::RaycastResult>& resultAppendList) override;

    // Read from SETTINGS_PATH ("hiddenCommandPassword") when the scene leaves it empty.
    std::string password;
    std::function<void()> onMatch;

    const std::string& Word() const { return word; }

private:
    // The most recent taps, as long as the password.
    std::string word;
    // A press is in progress; it adds no further digit until it ends.
    bool down = false;
};

} // namespace Pelkin::HyperCasual
