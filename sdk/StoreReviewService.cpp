/*
 * Plays a two-step review flow against a clock the caller passes in. RequestReviewFlow stores the
 * callback with a due time, and Update delivers the configured result once that time has come. A
 * result without an error permits one LaunchReviewFlow, which opens the dialog state; Submit or
 * Dismiss then closes it through Finish and answers the launch.
 */
#include "sdk/StoreReviewService.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace sdk {

bool StoreReviewConfig::FromJson(const std::string& text, StoreReviewConfig& out, std::string* error) {
    const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object()) {
        if (error) *error = "not a JSON object";
        return false;
    }
    // Edits a copy, so a bad field leaves out untouched, and a missing field keeps the value out
    // came in with.
    StoreReviewConfig c = out;
    if (const auto it = json.find("requestDelay"); it != json.end()) {
        if (!it->is_number() || it->get<double>() < 0) {
            if (error) *error = "requestDelay must be a number from 0";
            return false;
        }
        c.requestDelay = it->get<double>();
    }
    for (auto [name, field] : {std::pair{"requestError", &c.requestError}, {"launchError", &c.launchError}}) {
        const auto it = json.find(name);
        if (it == json.end()) continue;
        if (!it->is_string()) {
            if (error) *error = std::string(name) + " must be a string";
            return false;
        }
        *field = it->get<std::string>();
    }
    out = c;
    return true;
}

void StoreReviewService::RequestReviewFlow(double now, Answer answer) {
    pendingRequest = std::move(answer);
    // With the default delay, a request at 10.0 is answered by the first Update at 10.3 or later.
    answerAt = now + config.requestDelay;
}

void StoreReviewService::Update(double now) {
    if (!pendingRequest || now < answerAt) return;
    // Moved out and cleared before the call, so a callback that starts a new request does not have
    // it wiped afterwards.
    Answer answer = std::move(pendingRequest);
    pendingRequest = nullptr;
    haveReviewInfo = config.requestError == NO_ERROR;
    answer(config.requestError);
}

void StoreReviewService::LaunchReviewFlow(Answer answer) {
    if (!haveReviewInfo) {
        if (answer) answer(INVALID_REQUEST);
        return;
    }
    // The review information is good for one launch.
    haveReviewInfo = false;
    if (config.launchError != NO_ERROR) {
        if (answer) answer(config.launchError);
        return;
    }
    pendingLaunch = std::move(answer);
    dialogOpen = true;
    stars = 0;
}

void StoreReviewService::SetStars(int count) {
    if (dialogOpen) stars = std::clamp(count, 1, 5);
}

void StoreReviewService::Submit() {
    if (!dialogOpen || stars == 0) return;
    submittedStars = stars;
    Finish();
}

void StoreReviewService::Dismiss() {
    if (dialogOpen) Finish();
}

// Closes the dialog before answering, so the callback already sees it closed.
void StoreReviewService::Finish() {
    dialogOpen = false;
    Answer answer = std::move(pendingLaunch);
    pendingLaunch = nullptr;
    // The platform never says whether a rating was given.
    if (answer) answer(NO_ERROR);
}

} // namespace sdk
