// The pointer event system: every frame each pointer (mouse, touches, and pointers fed from a
// recording) is raycast through the enabled raycasters, and presses, releases and clicks go to
// the handlers of the front hit. One EventSystem component per scene; the first enabled one is
// current.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Scene.h"
#include "engine/ui/PointerEventData.h"

#include <vector>

namespace engine {

class BaseRaycaster;
template <class T>
class TypeBuilder;

enum class PointerAction : uint8_t { Down, Up, Move };

class EventSystem final : public Component {
public:
    // The mouse's left button.
    static constexpr int MOUSE_POINTER_ID = -1;

    EventSystem() = default;
    EventSystem(const EventSystem& other);
    ~EventSystem() override;

    static EventSystem* current();

    // Read the mouse and touches from Input each frame; a replay turns this off and feeds pointers.
    bool readDeviceInput = true;
    // Seconds between two presses that count as one multi-click.
    float multiClickTime = 0.3f;
    static void Reflect(TypeBuilder<EventSystem>& t);

    // A pointer sample from a recording or a bot. Samples queue up and are handled, in order, by
    // the next Process, exactly like device pointers; a fed pointer that is down is raycast every
    // frame until it is released.
    void FeedPointer(int pointerId, const Vector2& position, PointerAction action);

    // One frame of pointer handling; the scene runs it at the start of every frame.
    void Process();
    // Every enabled raycaster's hits under the event's position, front first.
    void RaycastAll(const PointerEventData& eventData, std::vector<RaycastResult>& results);
    // True when the pointer's front hit this frame is a UI element (a graphic raycaster's hit).
    bool IsPointerOverGameObject(int pointerId = MOUSE_POINTER_ID) const;
    // Null when the pointer is not known.
    const PointerEventData* GetPointerData(int pointerId) const;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    struct PointerState {
        PointerEventData data;
        Handle<GameObject> press;
        Handle<GameObject> rawPress;
        Handle<GameObject> lastPress;
        Handle<GameObject> current;
        bool fed = false;
        bool down = false;
        bool seen = false;
        // Handled this frame by a fed sample already.
        bool handled = false;
    };
    struct FedSample {
        int pointerId;
        Vector2 position;
        PointerAction action;
    };

    PointerState& StateFor(int pointerId, bool fed);
    void ProcessPointer(PointerState& state, const Vector2& position, bool pressed, bool released);
    void ReadDevices();
    void Unregister();

    std::vector<PointerState> pointers_;
    std::vector<FedSample> fed_;
    std::vector<RaycastResult> results_;
    bool registered_ = false;
};

// Runs the current event system at the start of each frame; an EventSystem adds it to its scene.
class EventSystemModule final : public SceneSystem {
public:
    int Order() const override { return -100; }
    void OnFrameStart() override;
};

// Dispatch helpers: the components of one object (or the first object up the parents) that
// implement a handler interface.
namespace ExecuteEvents {
// Calls `call` on every active, enabled component of `target` implementing I; true if any.
template <class I, class F>
bool Execute(GameObject* target, F&& call);
// The first object from `root` up its parents with an active, enabled I.
template <class I>
GameObject* GetEventHandler(GameObject* root);
template <class I, class F>
GameObject* ExecuteHierarchy(GameObject* root, F&& call) {
    GameObject* handler = GetEventHandler<I>(root);
    if (handler) Execute<I>(handler, call);
    return handler;
}
} // namespace ExecuteEvents

} // namespace engine

#include "engine/core/GameObject.h"

namespace engine::ExecuteEvents {

template <class I, class F>
bool Execute(GameObject* target, F&& call) {
    if (!target) return false;
    bool any = false;
    // A handler may add components; only those present at the start hear this event.
    const size_t count = target->ComponentCount();
    for (size_t i = 0; i < count && i < target->ComponentCount(); ++i) {
        Component* c = target->GetComponentAt(i);
        I* handler = dynamic_cast<I*>(c);
        if (!handler || !c->IsActiveAndEnabled()) continue;
        call(*handler);
        any = true;
    }
    return any;
}

template <class I>
GameObject* GetEventHandler(GameObject* root) {
    for (Transform* t = root ? root->transform() : nullptr; t; t = t->Parent()) {
        GameObject* go = t->gameObject();
        for (size_t i = 0; i < go->ComponentCount(); ++i) {
            Component* c = go->GetComponentAt(i);
            if (dynamic_cast<I*>(c) && c->IsActiveAndEnabled()) return go;
        }
    }
    return nullptr;
}

} // namespace engine::ExecuteEvents
