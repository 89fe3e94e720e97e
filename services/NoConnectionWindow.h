// The notice that covers the game while the internet stays unreachable. The system service makes
// it from its template when asked, steps it every frame, and waits on it before an interstitial.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Routine.h"

#include <string>
#include <string_view>

namespace engine {
class GameObject;
class Text;
template <class T>
class TypeBuilder;
} // namespace engine

namespace Pelkin::HyperCasual {

class NoConnectionWindow : public engine::Component {
public:
    static constexpr const char* TEMPLATE_PATH = "Pelkin/Prefabs/NoConnectionWindow";

    enum class Language { Japanese, Chinese, ChineseSimplified, ChineseTraditional, Other };

    static void Reflect(engine::TypeBuilder<NoConnectionWindow>& t);

    // The language of a locale name such as "ja_JP.UTF-8", "zh-Hans" or "en_US".
    static Language LanguageOf(std::string_view locale);
    // The language the device is set to, from the process locale.
    static Language DeviceLanguage();
    static const char* MessageFor(Language language);

    void Init(float toleranceSeconds);
    void ManualUpdate(float dt);
    // Shows the window when the internet has been unreachable for longer than the tolerance and
    // waits until it is hidden again; returns at once otherwise.
    engine::Routine CoTryShow();
    bool Visible() const;
    float DisconnectionTime() const { return disconnectionTime; }
    float Tolerance() const { return tolerance; }

    void Awake() override;

    engine::Handle<engine::Text> text;
    // The part that is shown and hidden; the root stays active so it keeps being stepped.
    engine::Handle<engine::GameObject> window;
    float checkInterval = 1;
    // A locale name that stands in for the device's; empty reads the device.
    std::string locale;

private:
    void Show();
    void Hide();

    float tolerance = 0;
    // Unreachable time counted in whole checks; cleared by a reachable check.
    float disconnectionTime = 0;
    // Time since the last check.
    float checkTimer = 0;
};

} // namespace Pelkin::HyperCasual
