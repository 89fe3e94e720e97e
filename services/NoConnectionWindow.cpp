/*
 * Adds up how long the network has been unreachable and shows a notice once that exceeds the
 * tolerance. ManualUpdate does the timing and the hiding, while CoTryShow only decides whether to
 * show and then waits, so the wait depends on ManualUpdate still being called. Init sets the
 * tolerance; until then it is 0 and one failed check is enough.
 */
#include "services/NoConnectionWindow.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/data/Reflection.h"
#include "engine/ui/Text.h"
#include "sdk/NetworkReachability.h"

#include <cctype>
#include <clocale>
#include <cstdlib>

namespace Pelkin::HyperCasual {
namespace {

std::string Lowered(std::string_view text) {
    std::string out(text);
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which bytes above 127 can be.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

} // namespace

void NoConnectionWindow::Reflect(engine::TypeBuilder<NoConnectionWindow>& t) {
    t.Field("text", &NoConnectionWindow::text)
        .Field("window", &NoConnectionWindow::window)
        .Field("checkInterval", &NoConnectionWindow::checkInterval, engine::POSITIVE)
        .Field("locale", &NoConnectionWindow::locale);
}

NoConnectionWindow::Language NoConnectionWindow::LanguageOf(std::string_view name) {
    const std::string l = Lowered(name);
    if (l.rfind("ja", 0) == 0) return Language::Japanese;
    if (l.rfind("zh", 0) != 0) return Language::Other;
    // The simplified marks are tested first, so a script outranks a region: "zh-Hans-HK" is
    // simplified although it also contains "-hk".
    if (l.find("hans") != std::string::npos || l.find("_cn") != std::string::npos ||
        l.find("-cn") != std::string::npos || l.find("_sg") != std::string::npos ||
        l.find("-sg") != std::string::npos)
        return Language::ChineseSimplified;
    if (l.find("hant") != std::string::npos || l.find("_tw") != std::string::npos ||
        l.find("-tw") != std::string::npos || l.find("_hk") != std::string::npos ||
        l.find("-hk") != std::string::npos || l.find("_mo") != std::string::npos ||
        l.find("-mo") != std::string::npos)
        return Language::ChineseTraditional;
    return Language::Chinese;
}

// The first variable that is set and not empty decides, even if its language is Other: LC_ALL=C
// with LANG=ja_JP.UTF-8 gives Other.
NoConnectionWindow::Language NoConnectionWindow::DeviceLanguage() {
    // The usual order of precedence of the locale variables for messages.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* value = std::getenv(variable); value && *value) return LanguageOf(value);
    return Language::Other;
}

const char* NoConnectionWindow::MessageFor(Language language) {
    switch (language) {
    case Language::Japanese:
        return "データを読み込めません\n接続を確認してください";
    case Language::Chinese:
    case Language::ChineseSimplified:
        return "读取数据失败\n请检查您的网络连接状态";
    default:
        return "Can't load data\nCheck your connection";
    }
}

void NoConnectionWindow::Awake() {
    if (engine::Text* label = text.Get())
        label->text = MessageFor(locale.empty() ? DeviceLanguage() : LanguageOf(locale));
    Hide();
}

void NoConnectionWindow::Init(float toleranceSeconds) {
    tolerance = toleranceSeconds;
}

void NoConnectionWindow::ManualUpdate(float dt) {
    checkTimer += dt;
    if (checkTimer < checkInterval) return;
    if (sdk::NetworkReachability::Reachable()) {
        disconnectionTime = 0;
        Hide();
    } else {
        // Adds the time that really passed, not the nominal interval: with an interval of 1 and
        // steps of 0.4 the check comes at 1.2 and adds 1.2.
        disconnectionTime += checkTimer;
    }
    checkTimer = 0;
}

engine::Routine NoConnectionWindow::CoTryShow() {
    engine::Log::Info("CheckConnection : " + std::to_string(disconnectionTime) + " <> " +
                      std::to_string(tolerance));
    // Reachability is asked afresh because the last timed check may be almost an interval old. A
    // time exactly equal to the tolerance does not show the window.
    if (sdk::NetworkReachability::Reachable() || disconnectionTime <= tolerance) co_return;
    Show();
    // The wait can outlast this component, so the condition holds a handle instead of `this`; a
    // destroyed window ends the wait.
    const engine::Handle<NoConnectionWindow> self = this;
    co_yield engine::WaitUntil([self] { return !self || !self->Visible(); });
}

bool NoConnectionWindow::Visible() const {
    const engine::GameObject* go = window.Get();
    return go && go->ActiveSelf();
}

void NoConnectionWindow::Show() {
    if (engine::GameObject* go = window.Get(); go && !go->ActiveSelf()) go->SetActive(true);
}

void NoConnectionWindow::Hide() {
    if (engine::GameObject* go = window.Get(); go && go->ActiveSelf()) go->SetActive(false);
}

} // namespace Pelkin::HyperCasual
