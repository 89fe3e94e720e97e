/*
 * Counts level and engagement calls in a wrapper that Awake creates, so Awake has to run before
 * Update or the level methods. Update adds up capped frame time and reports one engagement per
 * full interval; the debug buttons call the same wrapper directly.
 */
#include "services/WebglCpiTestKit.h"

#include "engine/core/Time.h"
#include "engine/data/Reflection.h"
#include "engine/ui/Button.h"

#include <algorithm>

namespace Pelkin::HyperCasual {

void WebglCpiTestKit::Reflect(engine::TypeBuilder<WebglCpiTestKit>& t) {
    // The interval must stay above zero, or the loop in Update would not end.
    t.Field("_engagementEventInterval", &WebglCpiTestKit::_engagementEventInterval, engine::POSITIVE)
        .Field("_debugLevelStartButton", &WebglCpiTestKit::_debugLevelStartButton)
        .Field("_debugLevelEndButton", &WebglCpiTestKit::_debugLevelEndButton)
        .Field("_debugLevelLoopButton", &WebglCpiTestKit::_debugLevelLoopButton)
        .Field("_debugEngagementButton", &WebglCpiTestKit::_debugEngagementButton);
}

// Copies the settings only. The wrapper, the time and the last frame start afresh, so a copy does
// not share its counts with the source.
WebglCpiTestKit::WebglCpiTestKit(const WebglCpiTestKit& other)
    : engine::Component(other), _engagementEventInterval(other._engagementEventInterval),
      _debugLevelStartButton(other._debugLevelStartButton), _debugLevelEndButton(other._debugLevelEndButton),
      _debugLevelLoopButton(other._debugLevelLoopButton),
      _debugEngagementButton(other._debugEngagementButton) {}

void WebglCpiTestKit::Awake() {
    _browserAnalyticsWrapper = std::make_shared<BrowserAnalyticsWrapper>();
    // The listeners capture the shared pointer and not the kit, so the wrapper lives as long as a
    // button can call it.
    const std::shared_ptr<BrowserAnalyticsWrapper> wrapper = _browserAnalyticsWrapper;
    const auto wire = [](engine::Button* button, std::function<void()> action) {
        if (button) button->onClick.AddListener(std::move(action));
    };
    wire(_debugLevelStartButton.Get(), [wrapper] { wrapper->OnLevelStart(); });
    wire(_debugLevelEndButton.Get(), [wrapper] { wrapper->OnLevelEnd(); });
    wire(_debugLevelLoopButton.Get(), [wrapper] { wrapper->OnLevelLoop(); });
    wire(_debugEngagementButton.Get(), [wrapper] { wrapper->OnUpdateEngagament(); });
}

void WebglCpiTestKit::Update() {
    const int64_t frame = engine::Time::frameCount();
    if (frame == _lastUpdateFrame) return;
    _lastUpdateFrame = frame;
    _time += std::min(engine::Time::unscaledDeltaTime(), MAX_FRAME_TIME);
    while (_time >= _engagementEventInterval) {
        _browserAnalyticsWrapper->OnUpdateEngagament();
        // Subtracting keeps the remainder: with an interval of 30, a time of 30.02 carries 0.02
        // over.
        _time -= _engagementEventInterval;
    }
}

void WebglCpiTestKit::OnLevelStart() {
    _browserAnalyticsWrapper->OnLevelStart();
}

void WebglCpiTestKit::OnLevelEnd(bool justLooped) {
    _browserAnalyticsWrapper->OnLevelEnd();
    if (justLooped) _browserAnalyticsWrapper->OnLevelLoop();
}

} // namespace Pelkin::HyperCasual
