// Watches the game from the main system's object: counts level starts and completions with the
// frame they happened on, for the headless summary and for recordings.
#pragma once

#include "engine/core/Component.h"
#include "framework/SystemInterfaces.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class RunReport : public engine::Component, public Corvane::ISystemGameStart, public Corvane::ISystemGameEnd {
public:
    struct Completion {
        int64_t frame;
        int levelIndex;
        float levelSeconds;
    };

    void HandleGameStart() override;
    void HandleGameEnd(bool isJustLooped) override;

    int starts = 0;
    std::vector<Completion> completions;
    // Frame counter of the driver, set by the app every frame.
    int64_t frame = 0;
    // Told about every completion (recordings keep them as outcomes).
    std::function<void(const Completion&)> onCompletion;

private:
    float levelStart_ = 0;
};
