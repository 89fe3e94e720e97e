// The browser build's CPI test kit: the attribution adapter there is a browser wrapper whose
// operations do nothing, so the kit only keeps the same calls flowing (level start, end and loop,
// and an engagement call every interval of play) and offers four debug buttons that fire them.
#pragma once

#include "engine/core/Component.h"

#include <climits>
#include <memory>

namespace engine {
class Button;
template <class T>
class TypeBuilder;
} // namespace engine

namespace Pelkin::HyperCasual {

// Stands in for the attribution adapter in browser builds; it only counts, for tools and tests.
class BrowserAnalyticsWrapper {
public:
    void OnLevelStart() { ++levelStarts; }
    void OnLevelEnd() { ++levelEnds; }
    void OnLevelLoop() { ++levelLoops; }
    void OnUpdateEngagament() { ++engagements; }

    int levelStarts = 0, levelEnds = 0, levelLoops = 0, engagements = 0;
};

class WebglCpiTestKit : public engine::Component {
public:
    // Longest frame that counts towards the engagement time, seconds.
    static constexpr float MAX_FRAME_TIME = 0.05f;

    static void Reflect(engine::TypeBuilder<WebglCpiTestKit>& t);

    WebglCpiTestKit() = default;
    WebglCpiTestKit(const WebglCpiTestKit& other);

    void OnLevelStart();
    void OnLevelEnd(bool justLooped);
    const BrowserAnalyticsWrapper* Wrapper() const { return _browserAnalyticsWrapper.get(); }

    void Awake() override;
    void Update() override;

    float _engagementEventInterval = 30;
    engine::Handle<engine::Button> _debugLevelStartButton;
    engine::Handle<engine::Button> _debugLevelEndButton;
    engine::Handle<engine::Button> _debugLevelLoopButton;
    engine::Handle<engine::Button> _debugEngagementButton;

private:
    std::shared_ptr<BrowserAnalyticsWrapper> _browserAnalyticsWrapper;
    float _time = 0;
    // The frame last counted, so a second call in one frame adds nothing.
    int64_t _lastUpdateFrame = INT_MIN;
};

} // namespace Pelkin::HyperCasual
