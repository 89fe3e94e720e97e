// What the pointer event system tells receivers about one pointer: the raycast hit record, the
// pointer's state, and the handler interfaces components implement to hear presses and clicks.
#pragma once

#include "engine/core/Math.h"

#include <cstdint>

namespace engine {

class GameObject;
class BaseRaycaster;

// One thing a raycaster found under a pointer.
struct RaycastResult {
    GameObject* gameObject = nullptr;
    // The raycaster that reported it.
    BaseRaycaster* module = nullptr;
    float distance = 0.0f;
    // Position in the raycaster's result list when it was appended.
    float index = 0.0f;
    // Draw depth inside the raycaster; higher is in front.
    int depth = 0;
    int sortingGroupID = 0;
    int sortingGroupOrder = 0;
    int sortingLayer = 0;
    int sortingOrder = 0;
    Vector3 worldPosition{0.0f};
    Vector3 worldNormal{0.0f};
    Vector2 screenPosition{0.0f};
    int displayIndex = 0;

    bool isValid() const { return module != nullptr && gameObject != nullptr; }
    void Clear() { *this = RaycastResult(); }
};

enum class PointerButton : uint8_t { Left, Right, Middle };

// Positions are pixels from the bottom-left of the screen.
class PointerEventData {
public:
    // The mouse's left button is -1; touches use their finger ids.
    int pointerId = 0;
    Vector2 position{0.0f};
    Vector2 delta{0.0f};
    Vector2 pressPosition{0.0f};
    PointerButton button = PointerButton::Left;
    // The front hit under the pointer this frame, and the one under it when it was pressed.
    RaycastResult pointerCurrentRaycast;
    RaycastResult pointerPressRaycast;
    // The object that took the press (a press or click handler), and the object hit at the press.
    GameObject* pointerPress = nullptr;
    GameObject* rawPointerPress = nullptr;
    GameObject* pointerEnter = nullptr;
    // True from a press until its release: the release may still become a click.
    bool eligibleForClick = false;
    int clickCount = 0;
    // Unscaled seconds of the last click.
    float clickTime = 0.0f;
    // This sample starts or ends a press; set before the raycast, so raycasters see it too.
    bool pressedThisFrame = false;
    bool releasedThisFrame = false;
    // Set by a handler to stop the event going further (kept for parity; dispatch stops at one object).
    bool used = false;

    bool IsPointerMoving() const { return delta.x != 0.0f || delta.y != 0.0f; }
    GameObject* pointerCurrentObject() const { return pointerCurrentRaycast.gameObject; }
};

class IPointerDownHandler {
public:
    virtual ~IPointerDownHandler() = default;
    virtual void OnPointerDown(PointerEventData& eventData) = 0;
};

class IPointerUpHandler {
public:
    virtual ~IPointerUpHandler() = default;
    virtual void OnPointerUp(PointerEventData& eventData) = 0;
};

class IPointerClickHandler {
public:
    virtual ~IPointerClickHandler() = default;
    virtual void OnPointerClick(PointerEventData& eventData) = 0;
};

} // namespace engine
