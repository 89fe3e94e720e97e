// Runs the platform's in-app review flow: request the review information, then launch the review
// with it, logging each step's error. The system service asks for it once per installation.
#pragma once

#include "engine/core/Routine.h"
#include "sdk/StoreReviewService.h"

#include <functional>

namespace engine {
class Component;
}

namespace Pelkin::HyperCasual {

class StoreReview {
public:
    static constexpr const char* SETTINGS_PATH = "Settings/StoreReview";

    static engine::Routine CoRequestReview();
    static engine::Routine CoRequestReview(std::function<void()> onComplete);
    static void RequestReview(engine::Component& host, std::function<void()> onComplete);

    // The platform's review service; configured from SETTINGS_PATH on first use.
    static sdk::StoreReviewService& Platform();
    // The clock the platform runs on, in seconds; unscaled game time unless set.
    static void SetClock(std::function<double()> clock);

private:
    static engine::Routine CoRequestReviewImpl();
};

} // namespace Pelkin::HyperCasual
