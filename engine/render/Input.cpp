/*
 * Holds one process-wide snapshot of mouse, keys and touches, which the setters write and the
 * getters read. A setter that changes a held state also raises a down or up flag, and those flags
 * build up until BeginFrame clears them. BeginFrame therefore has to run before a frame's events
 * are applied, and readers come after both. FeedPointer goes through the same setters, so its
 * samples follow the same rules as real events.
 */
#include "engine/render/Input.h"

#include <algorithm>
#include <array>

namespace engine {

namespace {
constexpr int BUTTONS = 3;
constexpr size_t KEYS = static_cast<size_t>(KeyCode::Last);

struct InputState {
    Vector2 mouse{0.0f};
    bool mousePresent = false;
    // held lasts until the button changes again; down and up are edges that last until the next
    // BeginFrame. The key arrays below work the same way.
    std::array<bool, BUTTONS> held{};
    std::array<bool, BUTTONS> down{};
    std::array<bool, BUTTONS> up{};
    std::array<bool, KEYS> keyHeld{};
    std::array<bool, KEYS> keyDown{};
    std::array<bool, KEYS> keyUp{};
    std::vector<Touch> touches;
    // Finger id a synthetic pointer uses; negative ids cannot clash with SDL's.
    bool syntheticPressed = false;
};
InputState state;

constexpr int SYNTHETIC_FINGER = 0;

// A code of 512 or more lands in slot 0, which SetKey never writes, so such a key reads as not
// pressed.
size_t KeyIndex(KeyCode key) {
    const auto i = static_cast<size_t>(key);
    return i < KEYS ? i : 0;
}
} // namespace

Vector3 Input::mousePosition() {
    return {state.mouse.x, state.mouse.y, 0.0f};
}
bool Input::GetMouseButton(int button) {
    return button >= 0 && button < BUTTONS && state.held[button];
}
// A press and release between two BeginFrame calls sets both the down and the up edge.
bool Input::GetMouseButtonDown(int button) {
    return button >= 0 && button < BUTTONS && state.down[button];
}
bool Input::GetMouseButtonUp(int button) {
    return button >= 0 && button < BUTTONS && state.up[button];
}
bool Input::mousePresent() {
    return state.mousePresent;
}
int Input::touchCount() {
    return static_cast<int>(state.touches.size());
}
// A bad index yields a default Touch, which looks like finger 0 in phase Began, so check
// touchCount() first.
Touch Input::GetTouch(int index) {
    if (index < 0 || index >= touchCount()) return Touch{};
    return state.touches[index];
}
const std::vector<Touch>& Input::touches() {
    return state.touches;
}
bool Input::GetKey(KeyCode key) {
    return key != KeyCode::None && state.keyHeld[KeyIndex(key)];
}
bool Input::GetKeyDown(KeyCode key) {
    return key != KeyCode::None && state.keyDown[KeyIndex(key)];
}
bool Input::GetKeyUp(KeyCode key) {
    return key != KeyCode::None && state.keyUp[KeyIndex(key)];
}
// Tests held states, not edges; touches alone do not count.
bool Input::anyKey() {
    return std::any_of(state.keyHeld.begin(), state.keyHeld.end(), [](bool b) { return b; }) ||
           std::any_of(state.held.begin(), state.held.end(), [](bool b) { return b; });
}

void Input::BeginFrame() {
    state.down.fill(false);
    state.up.fill(false);
    state.keyDown.fill(false);
    state.keyUp.fill(false);
    // Finished touches must go before the loop below, which would otherwise turn them Stationary
    // and keep them in the list.
    std::erase_if(state.touches, [](const Touch& t) {
        return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
    });
    for (Touch& t : state.touches) {
        t.phase = TouchPhase::Stationary;
        t.deltaPosition = Vector2(0.0f);
    }
}
void Input::SetMousePosition(const Vector2& position) {
    state.mouse = position;
    state.mousePresent = true;
}
// Repeating the current state does nothing, so a held button raises its down edge once.
void Input::SetMouseButton(int button, bool down) {
    if (button < 0 || button >= BUTTONS || state.held[button] == down) return;
    state.held[button] = down;
    (down ? state.down : state.up)[button] = true;
}
void Input::SetKey(KeyCode key, bool down) {
    const size_t i = KeyIndex(key);
    if (i == 0 || state.keyHeld[i] == down) return;
    state.keyHeld[i] = down;
    (down ? state.keyDown : state.keyUp)[i] = true;
}
// A finger not in the list can only enter with Began; stray moves and ends are ignored.
void Input::SetTouch(int fingerId, const Vector2& position, TouchPhase phase) {
    auto it = std::find_if(state.touches.begin(), state.touches.end(),
                           [&](const Touch& t) { return t.fingerId == fingerId; });
    if (it == state.touches.end()) {
        if (phase != TouchPhase::Began) return;
        state.touches.push_back(Touch{fingerId, position, Vector2(0.0f), TouchPhase::Began});
        return;
    }
    // Moves within a frame add up: steps of 3 and 4 pixels give 7. The old position is needed
    // here, so it is overwritten afterwards.
    it->deltaPosition += position - it->position;
    it->position = position;
    // A touch that began this frame keeps reporting Began until the next frame.
    if (it->phase == TouchPhase::Began && phase == TouchPhase::Moved) return;
    it->phase = phase;
}
// Compares the sample with the previous one to pick the phase: up, down, down, up in separate
// frames gives no touch, Began, Moved, Ended.
void Input::FeedPointer(const PointerSample& sample) {
    SetMousePosition(sample.position);
    SetMouseButton(0, sample.pressed);
    if (sample.pressed && !state.syntheticPressed)
        SetTouch(SYNTHETIC_FINGER, sample.position, TouchPhase::Began);
    else if (sample.pressed)
        SetTouch(SYNTHETIC_FINGER, sample.position, TouchPhase::Moved);
    else if (state.syntheticPressed)
        SetTouch(SYNTHETIC_FINGER, sample.position, TouchPhase::Ended);
    state.syntheticPressed = sample.pressed;
}
// Clears held buttons and keys without raising up edges.
void Input::Reset() {
    state = InputState{};
}

} // namespace engine
