// Stand-in for the platform's in-app review service: a request step that answers after a short
// delay with the review information or an error, and a launch step that opens an in-game rating
// dialog and answers once the player submits or dismisses it. Errors come from the settings, so
// both failure paths can be played. The service layer draws the dialog.
#pragma once

#include <functional>
#include <string>

namespace sdk {

struct StoreReviewConfig {
    // Seconds from a request to its answer.
    double requestDelay = 0.3;
    // Error names each step reports; "NoError" for success.
    std::string requestError = "NoError";
    std::string launchError = "NoError";

    static bool FromJson(const std::string& text, StoreReviewConfig& out, std::string* error);
};

class StoreReviewService {
public:
    static constexpr const char* NO_ERROR = "NoError";
    // A launch without review information from a successful request.
    static constexpr const char* INVALID_REQUEST = "InvalidRequest";

    using Answer = std::function<void(const std::string& error)>;

    void Configure(const StoreReviewConfig& settings) { config = settings; }
    void RequestReviewFlow(double now, Answer answer);
    void LaunchReviewFlow(Answer answer);
    // Delivers a request's answer when its moment has come.
    void Update(double now);

    bool DialogOpen() const { return dialogOpen; }
    int Stars() const { return stars; }
    // 1 to 5; the dialog opens with none chosen.
    void SetStars(int count);
    // Submit needs a rating; Dismiss ("Not now") does not.
    void Submit();
    void Dismiss();
    // Ratings submitted in this run, for tools and tests.
    int SubmittedStars() const { return submittedStars; }

private:
    void Finish();

    StoreReviewConfig config;
    Answer pendingRequest;
    double answerAt = 0;
    bool haveReviewInfo = false;
    Answer pendingLaunch;
    bool dialogOpen = false;
    int stars = 0;
    int submittedStars = 0;
};

} // namespace sdk
