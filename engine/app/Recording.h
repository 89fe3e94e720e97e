// A recorded play session: what it ran on (seed, build, catalogue, frame rate), every pointer
// event with its frame, state checksums every N frames and the outcomes the game reported.
// Saved as line-based text (docs/recording-format.md); written by Recorder, read by Replayer.
#pragma once

#include "engine/core/Math.h"
#include "engine/ui/EventSystem.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine {

struct RecordingHeader {
    int formatVersion = 1;
    // The seed the game's random numbers started from.
    int64_t seed = 0;
    std::string buildVersion;
    std::string catalogue;
    double frameRate = 60.0;
    // A state checksum is taken at the start of every frame that is a multiple of this.
    int checksumInterval = 30;

    bool operator==(const RecordingHeader&) const = default;
};

// One pointer sample as the player's input path delivered it at the start of `frame`.
struct PointerEvent {
    int64_t frame = 0;
    int pointerId = 0;
    PointerAction kind = PointerAction::Move;
    // Pixels from the bottom-left of a screen of screenWidth x screenHeight.
    Vector2 position{0.0f};
    int screenWidth = 0;
    int screenHeight = 0;

    bool operator==(const PointerEvent&) const = default;
};

// The state reached at the start of `frame` (after `frame` frames have run).
struct FrameChecksum {
    int64_t frame = 0;
    uint64_t value = 0;

    bool operator==(const FrameChecksum&) const = default;
};

// Something the game reports, e.g. kind "level-completed" with detail "3".
struct RecordedOutcome {
    int64_t frame = 0;
    // One word.
    std::string kind;
    // Free text on one line when saved (newlines are escaped).
    std::string detail;

    bool operator==(const RecordedOutcome&) const = default;
};

struct Recording {
    static constexpr int FORMAT_VERSION = 1;
    static constexpr const char* MAGIC = "chainslash-recording";
    // Bounds a file must keep to: a session's length (about 46 hours at 60 Hz), its frame rate and
    // its screen side; pointer positions stay within a screen's reach of it.
    static constexpr int64_t MAX_FRAMES = 10'000'000;
    static constexpr double MAX_FRAME_RATE = 1000.0;
    static constexpr int MAX_SCREEN_SIDE = 16384;
    static constexpr double MAX_POSITION = 1.0e6;

    RecordingHeader header;
    // Frames the session ran; 0 while still recording.
    int64_t frames = 0;
    // Each list in frame order.
    std::vector<PointerEvent> events;
    std::vector<FrameChecksum> checksums;
    std::vector<RecordedOutcome> outcomes;

    // Text form; `error` tells why it cannot be written (an outcome kind that is not one word, a
    // number that is not finite or out of its range: the file would not read back).
    bool ToText(std::string& text, std::string& error) const;
    // `source` names the input in errors ("<source>:<line>: ...").
    static std::optional<Recording> Parse(const std::string& text, const std::string& source,
                                          std::string& error);

    // Written to a temporary file that is renamed over `path`, so a crash never leaves half a file.
    bool Save(const std::string& path, std::string& error) const;
    static std::optional<Recording> Load(const std::string& path, std::string& error);

    bool operator==(const Recording&) const = default;
};

const char* PointerActionName(PointerAction kind);

} // namespace engine
