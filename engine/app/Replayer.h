// Plays a Recording back through the player's input path (the pointer event system) and checks
// that the run reaches the same states and outcomes: state checksums on the recorded frames and
// the outcomes the game reports. The first frame that differs is kept (--replay FILE).
#pragma once

#include "engine/app/Recording.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace engine {

class Scene;

struct ReplayDifference {
    int64_t frame = 0;
    std::string what;
};

class Replayer {
public:
    explicit Replayer(Recording recording);

    // Takes the events instead of the current EventSystem (a bot, a test, a game without UI).
    std::function<void(const PointerEvent&)> inject;

    // Once per frame from the driver's beforeFrame, before the scene steps: compares the state
    // reached with the recorded checksum of `frame`, if any, then injects the frame's events.
    void OnFrameStart(int64_t frame, const Scene& scene);
    // The recorded events of one frame, in recorded order.
    std::span<const PointerEvent> EventsAt(int64_t frame) const;
    // Feeds the events of `frame`; returns how many were delivered.
    size_t Inject(int64_t frame);
    // False (and the difference kept) when `frame` has a recorded checksum that is not `actual`.
    bool CheckChecksum(int64_t frame, uint64_t actual);
    // The game reports outcomes exactly as when recording; each is matched against the next
    // recorded one.
    void AddOutcome(int64_t frame, const std::string& kind, const std::string& detail = {});
    // The run ended after `framesRun` frames: checks the final state, and reports recorded
    // checksums and outcomes the replay never reached.
    void Finish(int64_t framesRun, const Scene& scene);

    const Recording& GetRecording() const { return recording_; }
    // Frames the recorded session ran; a replay runs as many.
    int64_t FrameCount() const { return recording_.frames; }
    bool Matched() const { return differences_.empty(); }
    // The earliest frame at which the replay differs from the recording.
    std::optional<ReplayDifference> FirstDifference() const;
    const std::vector<ReplayDifference>& Differences() const { return differences_; }
    size_t ChecksumsCompared() const { return checksumsCompared_; }
    // One line for the console: "replay matched ..." or "replay differs first at frame F: ...".
    std::string Summary() const;

private:
    void Differ(int64_t frame, std::string what);

    Recording recording_;
    std::vector<ReplayDifference> differences_;
    size_t checksumsCompared_ = 0;
    // Recorded checksums (by index) already compared.
    std::vector<bool> compared_;
    size_t nextOutcome_ = 0;
    bool warnedNoEventSystem_ = false;
};

} // namespace engine
