// Owns the attribution adapter of the marketing-test build: starts it on first use, forwards level
// start and end to it, and sends the engagement event every `engagementEventInterval` seconds of
// play, with each frame counted at most 0.05 s so a stalled device does not earn engagement.
#pragma once

#include "engine/core/Component.h"

#include <cstdint>
#include <limits>

namespace engine {
template <class T>
class TypeBuilder;
}

namespace Pelkin::HyperCasual {

class AdjustWrapper;

class CpiTestKit : public engine::Component {
public:
    static constexpr float MAX_FRAME_TIME = 0.05f;

    static void Reflect(engine::TypeBuilder<CpiTestKit>& t);

    AdjustWrapper* GetAdjustWrapper();
    void OnLevelStart();
    void OnLevelEnd(bool justLooped);

    float engagementEventInterval = 30.0f;
    // The adapter, with the scene; the game plays on without one.
    engine::Handle<AdjustWrapper> adjust;

    void Update() override;

private:
    void EnsureStarted();

    bool started = false;
    // Seconds of capped frame time since the last engagement event.
    float time = 0.0f;
    int64_t lastUpdateFrame = std::numeric_limits<int32_t>::min();
};

} // namespace Pelkin::HyperCasual
