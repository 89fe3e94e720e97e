// The development console: call sites send it values while a game is tuned. It keeps nothing and
// shows nothing; it exists so logging calls have a target and the main system can switch it.
#pragma once

#include "engine/core/Color.h"
#include "engine/core/Component.h"

#include <map>
#include <queue>
#include <string>

namespace Corvane {

class Console : public engine::Component {
public:
    // Created on its own scene object "Console" when none exists.
    static Console* Singleton();

    bool IsActive() const { return isActive; }
    void SetIsActive(bool active) { isActive = active; }

    template <class T>
    void Log(const T&) {}
    template <class T>
    void NamedLog(const std::string&, const T&) {}

    // Settings of an overlay this system does not build.
    float opacity = 0.5f;
    engine::Color backgroundColor{0, 0, 0, 0};
    int fontSize = 32;
    engine::Color fontColor{1, 1, 1, 1};
    int maxLine = 32;

    void OnDestroy() override;

private:
    bool isActive = true;
    std::queue<std::string> queue;
    std::map<std::string, std::string> dictionary;
    std::string value;
    std::string namedValue;
};

} // namespace Corvane
