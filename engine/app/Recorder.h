// Builds a Recording while the game runs: the pointer events the player's input produced each
// frame, a state checksum every N frames, and the outcomes the game reports. The app calls
// OnFrameStart from its driver's beforeFrame and Finish when the run ends (--record FILE).
#pragma once

#include "engine/app/Recording.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

class Scene;

class Recorder {
public:
    explicit Recorder(RecordingHeader header);

    // Once per frame, after the driver has read this frame's device input and before the scene
    // steps: checksums the state reached when `frame` is a multiple of the interval, then
    // captures the pointer input.
    void OnFrameStart(int64_t frame, const Scene& scene);
    // Turns the change of Input's mouse and touches since the last call into pointer events,
    // the way the event system reads them: touches when there are any, else the mouse.
    void CaptureInput(int64_t frame);
    void AddPointerEvent(const PointerEvent& event);
    void AddChecksum(int64_t frame, uint64_t value);
    // The game's report, e.g. AddOutcome(frame, "level-completed", "3").
    void AddOutcome(int64_t frame, std::string kind, std::string detail = {});
    // The run ended after `framesRun` frames: a last checksum of the final state.
    void Finish(int64_t framesRun, const Scene& scene);

    const Recording& GetRecording() const { return recording_; }
    bool Save(const std::string& path, std::string& error) const { return recording_.Save(path, error); }

private:
    struct TrackedPointer {
        int id = 0;
        Vector2 position{0.0f};
        bool down = false;
    };
    TrackedPointer& Track(int id);
    void Emit(int64_t frame, TrackedPointer& pointer, PointerAction kind, const Vector2& position);

    Recording recording_;
    // What the last CaptureInput saw, per pointer id, so only changes become events.
    std::vector<TrackedPointer> pointers_;
};

} // namespace engine
