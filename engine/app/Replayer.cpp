/*
 * Feeds a stored recording into a run and collects the points where the run departs from it. Each
 * frame start first compares the scene's checksum with the recorded one and only then feeds that
 * frame's pointer events, because a checksum describes the state before the frame's input.
 * Outcomes are matched by position, through a cursor that moves on with each reported one. Finish
 * must come last: it checks the final state and reports what the run never reached. The lookups
 * are binary searches, so the recording's lists must be in frame order.
 */
#include "engine/app/Replayer.h"

#include "engine/app/StateChecksum.h"
#include "engine/core/Log.h"
#include "engine/render/Screen.h"
#include "engine/ui/EventSystem.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace engine {

namespace {
// Once a run has diverged every later checksum differs too; the first ones tell the story.
constexpr size_t MAX_DIFFERENCES = 100;

// 16 digits and the terminator fill the buffer; zero padding keeps values aligned, so 0xab reads
// 00000000000000ab.
std::string Hex(uint64_t value) {
    char buffer[17];
    std::snprintf(buffer, sizeof buffer, "%016" PRIx64, value);
    return buffer;
}

// The summary is one console line: a long outcome is cut.
std::string Clip(const std::string& text) {
    constexpr size_t MAX_ECHO = 80;
    if (text.size() <= MAX_ECHO) return text;
    return text.substr(0, MAX_ECHO) + "... (" + std::to_string(text.size()) + " characters)";
}

std::string Describe(const RecordedOutcome& o) {
    return "\"" + Clip(o.kind + (o.detail.empty() ? "" : " " + o.detail)) + "\" at frame " +
           std::to_string(o.frame);
}
} // namespace

// The size is taken from recording_, not from the moved-from parameter. This needs recording_
// declared before compared_ in the class, since members are initialised in declaration order.
Replayer::Replayer(Recording recording)
    : recording_(std::move(recording)), compared_(recording_.checksums.size(), false) {}

void Replayer::OnFrameStart(int64_t frame, const Scene& scene) {
    // The result can be ignored: CheckChecksum keeps the difference itself.
    CheckChecksum(frame, StateChecksum::Compute(scene));
    // The recording is the only input, from the first frame on: a mouse moved over the window
    // must not join in.
    if (!inject)
        if (EventSystem* system = EventSystem::current()) system->readDeviceInput = false;
    Inject(frame);
}

// The span points into recording_, nothing is copied. With events at frames 3, 5, 5 and 9, frame 5
// gives the middle two and frame 4 an empty span.
std::span<const PointerEvent> Replayer::EventsAt(int64_t frame) const {
    const auto& events = recording_.events;
    auto first = std::lower_bound(events.begin(), events.end(), frame,
                                  [](const PointerEvent& e, int64_t f) { return e.frame < f; });
    auto last = std::upper_bound(first, events.end(), frame,
                                 [](int64_t f, const PointerEvent& e) { return f < e.frame; });
    return {first, last};
}

size_t Replayer::Inject(int64_t frame) {
    const std::span<const PointerEvent> events = EventsAt(frame);
    if (events.empty()) return 0;
    // The callback gets the events as recorded, without scaling to the current screen.
    if (inject) {
        for (const PointerEvent& e : events) inject(e);
        return events.size();
    }
    EventSystem* system = EventSystem::current();
    if (!system) {
        if (!warnedNoEventSystem_)
            Log::Warning("Replay: no event system to take the pointer events of frame " +
                         std::to_string(frame) + "; they are lost");
        // Not a difference: while recording, the same input went to no event system either.
        warnedNoEventSystem_ = true;
        return 0;
    }
    // Repeated from OnFrameStart because Inject can also be called on its own.
    system->readDeviceInput = false;
    // A headless run has no window: it gets the recorded screen. A window of another size sees
    // the positions scaled to it.
    if (Screen::width() <= 0 || Screen::height() <= 0)
        Screen::SetWindowSize(events.front().screenWidth, events.front().screenHeight);
    const float width = static_cast<float>(Screen::width());
    const float height = static_cast<float>(Screen::height());
    for (const PointerEvent& e : events) {
        // The same screen takes the recorded pixels as they are: x * w / w can be an ulp off x.
        const bool sameScreen = Screen::width() == e.screenWidth && Screen::height() == e.screenHeight;
        // Each axis scales by itself: x = 400 recorded on a screen 800 wide becomes 400 * 1200 /
        // 800 = 600 on one 1200 wide.
        const Vector2 position = sameScreen
                                     ? e.position
                                     : Vector2(e.position.x * width / static_cast<float>(e.screenWidth),
                                               e.position.y * height / static_cast<float>(e.screenHeight));
        system->FeedPointer(e.pointerId, position, e.kind);
    }
    return events.size();
}

bool Replayer::CheckChecksum(int64_t frame, uint64_t actual) {
    const auto& checksums = recording_.checksums;
    auto it = std::lower_bound(checksums.begin(), checksums.end(), frame,
                               [](const FrameChecksum& c, int64_t f) { return c.frame < f; });
    // A frame without a recorded checksum counts as agreeing, so callers may ask about any frame.
    if (it == checksums.end() || it->frame != frame) return true;
    const size_t index = static_cast<size_t>(it - checksums.begin());
    // Checking the same frame twice counts once, so the total in the summary stays the number of
    // recorded checksums reached.
    if (!compared_[index]) {
        compared_[index] = true;
        ++checksumsCompared_;
    }
    if (it->value == actual) return true;
    Differ(frame, "state checksum " + Hex(actual) + ", recorded " + Hex(it->value));
    return false;
}

void Replayer::AddOutcome(int64_t frame, const std::string& kind, const std::string& detail) {
    const RecordedOutcome actual{frame, kind, detail};
    if (nextOutcome_ >= recording_.outcomes.size()) {
        Differ(frame, "outcome " + Describe(actual) + " was not recorded");
        return;
    }
    // The cursor moves on even when the two differ, so one extra outcome shifts the later pairs:
    // recorded A, B against reported X, A, B gives X/A, A/B and then an unrecorded B.
    const RecordedOutcome& expected = recording_.outcomes[nextOutcome_++];
    if (expected == actual) return;
    // Frame, kind and detail must all agree. An outcome recorded at frame 300 but reported at 310
    // is dated 300, since the runs had already parted there.
    Differ(std::min(frame, expected.frame),
           "outcome " + Describe(actual) + ", recorded " + Describe(expected));
}

// After 90 frames OnFrameStart has seen frames 0 to 89; a checksum recorded for frame 90 can only
// be compared here.
void Replayer::Finish(int64_t framesRun, const Scene& scene) {
    CheckChecksum(framesRun, StateChecksum::Compute(scene));
    // A replay that compared nothing proved nothing, and one that stopped early did not see the
    // end of the session.
    if (checksumsCompared_ == 0 && recording_.outcomes.empty())
        Differ(framesRun, "the recording has no checksum or outcome to compare (cut short or emptied?)");
    if (framesRun < recording_.frames)
        Differ(framesRun, "the replay stopped at frame " + std::to_string(framesRun) +
                              " before the recorded session's end at frame " +
                              std::to_string(recording_.frames));
    for (size_t i = 0; i < recording_.checksums.size(); ++i) {
        if (compared_[i]) continue;
        const int64_t frame = recording_.checksums[i].frame;
        Differ(frame, frame > framesRun ? "the replay ended at frame " + std::to_string(framesRun) +
                                              " before this recorded checksum"
                                        : "the recorded checksum of this frame was never compared");
        // One missing checksum is enough; the others would repeat the same message.
        break;
    }
    for (size_t i = nextOutcome_; i < recording_.outcomes.size(); ++i)
        Differ(recording_.outcomes[i].frame,
               "recorded outcome " + Describe(recording_.outcomes[i]) + " did not happen in the replay");
    // Moving the cursor to the end keeps a second call from reporting the same outcomes again.
    nextOutcome_ = recording_.outcomes.size();
}

// The cap keeps the differences found first, not those with the lowest frames. Matched is
// unaffected, as dropping starts only once the list is full.
void Replayer::Differ(int64_t frame, std::string what) {
    if (differences_.size() >= MAX_DIFFERENCES) return;
    differences_.push_back({frame, std::move(what)});
}

// The list is in order of discovery, and Finish may add an earlier frame late, so the minimum has
// to be searched for. On equal frames the one found first wins.
std::optional<ReplayDifference> Replayer::FirstDifference() const {
    if (differences_.empty()) return std::nullopt;
    return *std::min_element(
        differences_.begin(), differences_.end(),
        [](const ReplayDifference& a, const ReplayDifference& b) { return a.frame < b.frame; });
}

std::string Replayer::Summary() const {
    if (const auto first = FirstDifference())
        return "replay differs first at frame " + std::to_string(first->frame) + ": " + first->what;
    // After Finish, no differences means that each recorded outcome was matched, so the list's
    // size is the number matched.
    return "replay matched: " + std::to_string(checksumsCompared_) + " checksums and " +
           std::to_string(recording_.outcomes.size()) + " outcomes";
}

} // namespace engine
