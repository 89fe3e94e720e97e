/*
 * Runs the review flow as a routine that waits, frame by frame, for two callbacks: one answers the
 * request and the other the launch. A failed request ends the flow before anything is launched.
 * One service instance is shared by all callers and is given its time from a replaceable clock.
 */
#include "services/StoreReview.h"

#include "engine/core/Application.h"
#include "engine/core/Component.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/data/Asset.h"
#include "engine/data/Resources.h"

#include <memory>

namespace Pelkin::HyperCasual {
namespace {

// Kept inside a function so it exists on first use, whatever order other static objects are
// initialised in. An empty function means game time.
std::function<double()>& Clock() {
    static std::function<double()> clock;
    return clock;
}

double Now() {
    return Clock() ? Clock()() : static_cast<double>(engine::Time::unscaledTime());
}

} // namespace

sdk::StoreReviewService& StoreReview::Platform() {
    // The initialiser runs once, so later changes to the settings file are not picked up. A
    // missing file is passed over silently, an unreadable one is logged, and the service is
    // configured either way.
    static sdk::StoreReviewService platform = [] {
        sdk::StoreReviewService service;
        sdk::StoreReviewConfig config;
        if (const auto file = engine::Resources::Load<engine::TextAsset>(SETTINGS_PATH)) {
            std::string error;
            if (!sdk::StoreReviewConfig::FromJson(file->text, config, &error))
                engine::Log::Error(std::string(SETTINGS_PATH) + ": " + error + "; the defaults are used");
        }
        service.Configure(config);
        return service;
    }();
    return platform;
}

void StoreReview::SetClock(std::function<double()> clock) {
    Clock() = std::move(clock);
}

engine::Routine StoreReview::CoRequestReviewImpl() {
    sdk::StoreReviewService& manager = Platform();
    // 1.
    auto requestError = std::make_shared<std::optional<std::string>>();
    // The callback shares ownership of the result slot, so it can still write there if this
    // routine is gone by then. An empty optional means no answer yet, which differs from an answer
    // of NO_ERROR.
    manager.RequestReviewFlow(Now(), [requestError](const std::string& error) { *requestError = error; });
    while (!*requestError) {
        co_yield engine::NextFrame{};
        manager.Update(Now());
    }
    // 2.
    engine::Log::Info("CoAndroidReview: RequestReviewFlow()");
    if (**requestError != sdk::StoreReviewService::NO_ERROR) {
        engine::Log::Error("RequestReviewFlow Error: " + **requestError);
        co_return;
    }
    // 3.
    auto launchError = std::make_shared<std::optional<std::string>>();
    manager.LaunchReviewFlow([launchError](const std::string& error) { *launchError = error; });
    engine::Log::Info("CoAndroidReview: LauncheReviewFlow()");
    // Nobody can answer the dialog in a run without a window: it is put away as "Not now", as
    // full-screen ads close themselves there, so the level's end sequence goes on.
    if (engine::Application::isHeadless()) manager.Dismiss();
    while (!*launchError) co_yield engine::NextFrame{};
    // 4.
    if (**launchError != sdk::StoreReviewService::NO_ERROR)
        engine::Log::Error("LaunchReviewFlow Error: " + **launchError);
    engine::Log::Info("CoAndroidReview end : " + **launchError);
}

engine::Routine StoreReview::CoRequestReview() {
    co_yield CoRequestReviewImpl();
}

engine::Routine StoreReview::CoRequestReview(std::function<void()> onComplete) {
    co_yield CoRequestReviewImpl();
    // Runs after a failed flow too, since errors are logged inside it and not passed on.
    if (onComplete) onComplete();
}

void StoreReview::RequestReview(engine::Component& host, std::function<void()> onComplete) {
    host.StartRoutine(CoRequestReview(std::move(onComplete)));
}

} // namespace Pelkin::HyperCasual
