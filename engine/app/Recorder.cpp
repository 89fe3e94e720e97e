/*
 * Turns polled input into a list of pointer changes. OnFrameStart takes a due checksum and then
 * calls CaptureInput, which compares Input with the tracked pointers and sends each difference
 * through Emit to AddPointerEvent. The Add methods append to one Recording and drop entries whose
 * frame runs backwards, since the reader refuses a file with such entries. Finish belongs after
 * the last step, as it stores the frame count and the closing checksum.
 */
#include "engine/app/Recorder.h"

#include "engine/app/StateChecksum.h"
#include "engine/core/Log.h"
#include "engine/render/Input.h"
#include "engine/render/Screen.h"

#include <algorithm>

namespace engine {

Recorder::Recorder(RecordingHeader header) {
    recording_.header = std::move(header);
    // OnFrameStart takes a remainder by the interval, so 0 must not get through, and the reader
    // refuses anything below 1.
    if (recording_.header.checksumInterval < 1) recording_.header.checksumInterval = 1;
}

void Recorder::OnFrameStart(int64_t frame, const Scene& scene) {
    // Taken before this frame's step: with an interval of 30, the checksum of frame 30 covers the
    // state after frames 0 to 29.
    if (frame % recording_.header.checksumInterval == 0) AddChecksum(frame, StateChecksum::Compute(scene));
    CaptureInput(frame);
}

Recorder::TrackedPointer& Recorder::Track(int id) {
    for (TrackedPointer& p : pointers_)
        if (p.id == id) return p;
    // Growing the vector can move its elements, so a reference from an earlier Track call must not
    // be used after this one.
    TrackedPointer& p = pointers_.emplace_back();
    p.id = id;
    return p;
}

void Recorder::Emit(int64_t frame, TrackedPointer& pointer, PointerAction kind, const Vector2& position) {
    PointerEvent e;
    e.frame = frame;
    e.pointerId = pointer.id;
    e.kind = kind;
    e.position = position;
    // Saving refuses a screen side below 1, so a size of 0 is recorded as 1.
    e.screenWidth = std::max(Screen::width(), 1);
    e.screenHeight = std::max(Screen::height(), 1);
    AddPointerEvent(e);
    pointer.position = position;
    if (kind == PointerAction::Down) pointer.down = true;
    if (kind == PointerAction::Up) pointer.down = false;
}

void Recorder::CaptureInput(int64_t frame) {
    const std::vector<Touch>& touches = Input::touches();
    if (!touches.empty()) {
        for (const Touch& t : touches) {
            TrackedPointer& p = Track(t.fingerId);
            const bool ended = t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
            // A touch that begins and ends within one frame never presses, as in the event system.
            if (!p.down && !ended)
                Emit(frame, p, PointerAction::Down, t.position);
            else if (p.down && ended)
                Emit(frame, p, PointerAction::Up, t.position);
            else if (p.down && t.position != p.position)
                Emit(frame, p, PointerAction::Move, t.position);
        }
        // A touch that vanished without an end is released where it was last seen.
        for (TrackedPointer& p : pointers_) {
            // The mouse is not in the touch list, so its absence there does not mean it was
            // released.
            if (!p.down || p.id == EventSystem::MOUSE_POINTER_ID) continue;
            const bool present = std::any_of(touches.begin(), touches.end(),
                                             [&](const Touch& t) { return t.fingerId == p.id; });
            if (!present) Emit(frame, p, PointerAction::Up, p.position);
        }
        // While there are touches the mouse is not read. A button let go meanwhile is noticed on
        // the first frame without touches, because its tracked state is kept.
        return;
    }
    // The last touches are gone, so pointers still down get their release before the mouse is
    // looked at.
    for (TrackedPointer& p : pointers_)
        if (p.down && p.id != EventSystem::MOUSE_POINTER_ID) Emit(frame, p, PointerAction::Up, p.position);

    // Even with no mouse present, a held or just released button is still processed, so that a
    // tracked press can end.
    if (!Input::mousePresent() && !Input::GetMouseButton(0) && !Input::GetMouseButtonUp(0)) return;
    TrackedPointer& mouse = Track(EventSystem::MOUSE_POINTER_ID);
    const Vector3 m = Input::mousePosition();
    const Vector2 position(m.x, m.y);
    const bool held = Input::GetMouseButton(0);
    // Compared with the last capture: up then and held now is a press, down then and not held now
    // is a release. A press also counts if the button went down and up again within the frame.
    const bool pressed = !mouse.down && (held || Input::GetMouseButtonDown(0));
    const bool released = mouse.down && !held;
    if (pressed) {
        Emit(frame, mouse, PointerAction::Down, position);
        // A press and release within one frame is still a click.
        if (!held) Emit(frame, mouse, PointerAction::Up, position);
    } else if (released) {
        Emit(frame, mouse, PointerAction::Up, position);
    } else if (position != mouse.position) {
        // Reached only when the button state did not change; a press or release carries the new
        // position itself.
        Emit(frame, mouse, PointerAction::Move, position);
    }
}

void Recorder::AddPointerEvent(const PointerEvent& event) {
    if (!recording_.events.empty() && event.frame < recording_.events.back().frame) {
        Log::Error("Recorder: pointer event for frame " + std::to_string(event.frame) + " after frame " +
                   std::to_string(recording_.events.back().frame) + "; dropped");
        return;
    }
    recording_.events.push_back(event);
}

void Recorder::AddChecksum(int64_t frame, uint64_t value) {
    auto& checksums = recording_.checksums;
    // The final checksum of Finish may land on a frame OnFrameStart already took.
    if (!checksums.empty() && frame == checksums.back().frame) {
        // Replaced, not appended, because the reader wants each checksum frame to be greater than
        // the one before.
        checksums.back().value = value;
        return;
    }
    if (!checksums.empty() && frame < checksums.back().frame) {
        Log::Error("Recorder: checksum for frame " + std::to_string(frame) + " after frame " +
                   std::to_string(checksums.back().frame) + "; dropped");
        return;
    }
    checksums.push_back({frame, value});
}

void Recorder::AddOutcome(int64_t frame, std::string kind, std::string detail) {
    // Saving refuses a kind that is not one word; say so now, where the caller can be found.
    if (kind.empty() || kind.find_first_of(" \t\r\n\\") != std::string::npos)
        Log::Error("Recorder: outcome kind \"" + kind + "\" is not one word; the recording will not save");
    if (!recording_.outcomes.empty() && frame < recording_.outcomes.back().frame) {
        Log::Error("Recorder: outcome for frame " + std::to_string(frame) + " after frame " +
                   std::to_string(recording_.outcomes.back().frame) + "; dropped");
        return;
    }
    recording_.outcomes.push_back({frame, std::move(kind), std::move(detail)});
}

void Recorder::Finish(int64_t framesRun, const Scene& scene) {
    recording_.frames = framesRun;
    // After 90 frames, numbered 0 to 89, this is stored under frame 90, the state that frame would
    // have started from.
    AddChecksum(framesRun, StateChecksum::Compute(scene));
}

} // namespace engine
