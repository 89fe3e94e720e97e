// Raw input state for this frame, filled by the window driver from SDL events (or fed with
// synthetic pointer samples by a recording) and read by the pointer event system and the game.
// Positions are pixels with y measured from the bottom of the screen.
#pragma once

#include "engine/core/Math.h"

#include <cstdint>
#include <vector>

namespace engine {

enum class TouchPhase : uint8_t { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    Vector2 position{0.0f};
    Vector2 deltaPosition{0.0f};
    TouchPhase phase = TouchPhase::Began;
};

enum class KeyCode : uint16_t {
    None = 0,
    Backspace = 8,
    Tab = 9,
    Return = 13,
    Escape = 27,
    Space = 32,
    Alpha0 = 48,
    Alpha1,
    Alpha2,
    Alpha3,
    Alpha4,
    Alpha5,
    Alpha6,
    Alpha7,
    Alpha8,
    Alpha9,
    A = 97,
    B,
    C,
    D,
    E,
    F,
    G,
    H,
    I,
    J,
    K,
    L,
    M,
    N,
    O,
    P,
    Q,
    R,
    S,
    T,
    U,
    V,
    W,
    X,
    Y,
    Z,
    Delete = 127,
    UpArrow = 273,
    DownArrow,
    RightArrow,
    LeftArrow,
    F1 = 282,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    RightShift = 303,
    LeftShift,
    RightControl,
    LeftControl,
    RightAlt,
    LeftAlt,
    Last = 512,
};

// One pointer state at a moment of a recording: where it is and whether it is pressed.
struct PointerSample {
    Vector2 position{0.0f};
    bool pressed = false;
};

class Input {
public:
    static Vector3 mousePosition();
    // Button 0 left, 1 right, 2 middle.
    static bool GetMouseButton(int button);
    static bool GetMouseButtonDown(int button);
    static bool GetMouseButtonUp(int button);
    static bool mousePresent();
    static int touchCount();
    static Touch GetTouch(int index);
    static const std::vector<Touch>& touches();
    static bool GetKey(KeyCode key);
    static bool GetKeyDown(KeyCode key);
    static bool GetKeyUp(KeyCode key);
    static bool anyKey();

    // Driver side. BeginFrame clears the per-frame edges and ends finished touches.
    static void BeginFrame();
    static void SetMousePosition(const Vector2& position);
    static void SetMouseButton(int button, bool down);
    static void SetKey(KeyCode key, bool down);
    // Starts, moves or ends a touch; an ended touch is reported once, then dropped.
    static void SetTouch(int fingerId, const Vector2& position, TouchPhase phase);
    // Applies a synthetic pointer sample as the mouse (button 0) and as touch 0, so replays
    // look like a finger or a mouse, whichever the reader listens to.
    static void FeedPointer(const PointerSample& sample);
    static void Reset();
};

} // namespace engine
