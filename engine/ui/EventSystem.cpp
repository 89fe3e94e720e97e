/*
 * Turns mouse, touch and queued pointer samples into handler calls. At frame start
 * EventSystemModule runs Process on the current system, which handles fed samples first, then fed
 * pointers still held, then the devices. They all go through ProcessPointer, which raycasts, sorts
 * the hits front first and sends press, release and click according to the front one. pointers_
 * carries each pointer's pressed object from frame to frame, and Systems() lists the registered
 * systems in the order they were enabled.
 */
#include "engine/ui/EventSystem.h"

#include "engine/core/InsertionSort.h"
#include "engine/core/Time.h"
#include "engine/data/Reflection.h"
#include "engine/render/Camera.h"
#include "engine/render/Input.h"
#include "engine/ui/BaseRaycaster.h"
#include "engine/ui/GraphicRaycaster.h"

#include <algorithm>

namespace engine {

namespace {
// A function-local static is built on first use, so registration does not depend on the order in
// which files initialise their globals.
std::vector<EventSystem*>& Systems() {
    static std::vector<EventSystem*> systems;
    return systems;
}

// Front first: the camera drawn last, then the raycaster's priorities, then the hit's own
// sorting, depth, distance and order of report.
bool InFront(const RaycastResult& a, const RaycastResult& b) {
    // Camera depth and priorities only separate hits of different raycasters; two hits of one
    // raycaster go straight to the sorting fields.
    if (a.module != b.module) {
        const Camera* ca = a.module->eventCamera();
        const Camera* cb = b.module->eventCamera();
        if (ca && cb && ca->depth != cb->depth) return ca->depth > cb->depth;
        if (a.module->sortOrderPriority() != b.module->sortOrderPriority())
            return a.module->sortOrderPriority() > b.module->sortOrderPriority();
        if (a.module->renderOrderPriority() != b.module->renderOrderPriority())
            return a.module->renderOrderPriority() > b.module->renderOrderPriority();
    }
    if (a.sortingLayer != b.sortingLayer) return a.sortingLayer > b.sortingLayer;
    if (a.sortingOrder != b.sortingOrder) return a.sortingOrder > b.sortingOrder;
    // Depth is a position within one raycaster's own list (GraphicRaycaster stores the item's
    // index), so it is compared only under a shared root raycaster.
    if (a.depth != b.depth && a.module->rootRaycaster() == b.module->rootRaycaster())
        return a.depth > b.depth;
    if (a.distance != b.distance) return a.distance < b.distance;
    return a.index < b.index;
}
} // namespace

// Copies the settings alone. The copy starts unregistered and without pointers or queued samples,
// so its own OnEnable adds its own address to the list.
EventSystem::EventSystem(const EventSystem& other)
    : Component(other), readDeviceInput(other.readDeviceInput), multiClickTime(other.multiClickTime) {}

EventSystem::~EventSystem() {
    Unregister();
}

EventSystem* EventSystem::current() {
    return Systems().empty() ? nullptr : Systems().front();
}

void EventSystem::OnEnable() {
    // The flag keeps a repeated enable from listing this system twice.
    if (!registered_) {
        Systems().push_back(this);
        registered_ = true;
    }
    // One module per scene is enough, since it looks up the current system each frame instead of
    // holding a pointer to the one that added it.
    if (Scene* scene = gameObject()->GetScene(); scene && !scene->GetSystem<EventSystemModule>())
        scene->AddSystem(std::make_unique<EventSystemModule>());
}

void EventSystem::OnDisable() {
    Unregister();
}

void EventSystem::OnDestroy() {
    Unregister();
}

// Reached from disable, destroy and the destructor; the flag makes the later calls do nothing, and
// the list never keeps a pointer to a destroyed system.
void EventSystem::Unregister() {
    if (!registered_) return;
    std::erase(Systems(), this);
    registered_ = false;
}

void EventSystem::FeedPointer(int pointerId, const Vector2& position, PointerAction action) {
    fed_.push_back({pointerId, position, action});
}

// The key is the id together with its source, so fed pointer 0 and touch 0 keep separate states.
// The reference points into pointers_, and adding another pointer can invalidate it.
EventSystem::PointerState& EventSystem::StateFor(int pointerId, bool fed) {
    for (PointerState& s : pointers_)
        if (s.data.pointerId == pointerId && s.fed == fed) return s;
    PointerState& s = pointers_.emplace_back();
    s.data.pointerId = pointerId;
    s.fed = fed;
    return s;
}

// The result points into pointers_, so don't keep it across a Process call, which may add or erase
// entries.
const PointerEventData* EventSystem::GetPointerData(int pointerId) const {
    for (const PointerState& s : pointers_)
        if (s.data.pointerId == pointerId) return &s.data;
    return nullptr;
}

bool EventSystem::IsPointerOverGameObject(int pointerId) const {
    const PointerEventData* data = GetPointerData(pointerId);
    return data && data->pointerCurrentRaycast.isValid() &&
           dynamic_cast<GraphicRaycaster*>(data->pointerCurrentRaycast.module) != nullptr;
}

void EventSystem::RaycastAll(const PointerEventData& eventData, std::vector<RaycastResult>& results) {
    results.clear();
    // A raycaster may disable another while it runs; walk a snapshot of the count.
    const auto& raycasters = BaseRaycaster::All();
    for (size_t i = 0; i < raycasters.size(); ++i) {
        BaseRaycaster* r = raycasters[i];
        if (r->IsActiveAndEnabled()) r->Raycast(eventData, results);
    }
    StableInsertionSort(results.begin(), results.end(), InFront);
}

void EventSystem::Process() {
    for (PointerState& s : pointers_) s.handled = false;

    // Recorded samples first, in the order they came; then every fed pointer still down is
    // raycast as a device pointer held still would be.
    for (size_t i = 0; i < fed_.size(); ++i) {
        // Copied, and the loop uses an index, because a handler may call FeedPointer and
        // reallocate fed_. A sample added that way is still handled in this loop.
        const FedSample sample = fed_[i];
        PointerState& s = StateFor(sample.pointerId, true);
        // The action is checked against the stored state: a second Down while held, or an Up with
        // no press before it, only moves the pointer.
        const bool pressed = sample.action == PointerAction::Down && !s.down;
        const bool released = sample.action == PointerAction::Up && s.down;
        ProcessPointer(s, sample.position, pressed, released);
        s.handled = true;
    }
    fed_.clear();
    for (PointerState& s : pointers_)
        if (s.fed && s.down && !s.handled) ProcessPointer(s, s.data.position, false, false);

    if (readDeviceInput) ReadDevices();

    // Fed and touch pointers are forgotten once released; the mouse stays.
    std::erase_if(pointers_, [](const PointerState& s) {
        // Keeping the mouse entry also keeps its lastPress, clickTime and clickCount, which the
        // multi-click test needs at the next press.
        return !s.down && (s.fed || s.data.pointerId != MOUSE_POINTER_ID);
    });
}

void EventSystem::ReadDevices() {
    for (PointerState& s : pointers_)
        if (!s.fed) s.seen = false;
    const std::vector<Touch>& touches = Input::touches();
    if (!touches.empty()) {
        for (const Touch& t : touches) {
            PointerState& s = StateFor(t.fingerId, false);
            s.seen = true;
            const bool ended = t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
            // The press comes from the stored state, not from a begin phase, so a touch first
            // noticed halfway through still presses. One first noticed as already ended does
            // neither.
            const bool pressed = !s.down && !ended;
            const bool released = s.down && ended;
            ProcessPointer(s, t.position, pressed, released);
        }
        // A touch that vanished without an end is released where it was last seen.
        for (PointerState& s : pointers_)
            if (!s.fed && !s.seen && s.down && s.data.pointerId != MOUSE_POINTER_ID)
                ProcessPointer(s, s.data.position, false, true);
        // While touches are reported the mouse is not read.
        return;
    }
    // With no touches at all the loop above is not reached, so touches still marked down are
    // released here.
    for (PointerState& s : pointers_)
        if (!s.fed && s.down && s.data.pointerId != MOUSE_POINTER_ID)
            ProcessPointer(s, s.data.position, false, true);
    if (!Input::mousePresent() && !Input::GetMouseButton(0) && !Input::GetMouseButtonUp(0)) return;
    PointerState& mouse = StateFor(MOUSE_POINTER_ID, false);
    mouse.seen = true;
    const Vector3 m = Input::mousePosition();
    const bool held = Input::GetMouseButton(0);
    // GetMouseButtonDown catches a button pressed and let go within the frame, when held is
    // already false. released is then false too, as the mouse was not down before, and the extra
    // call below ends the press.
    const bool pressed = !mouse.down && (held || Input::GetMouseButtonDown(0));
    const bool released = mouse.down && !held;
    ProcessPointer(mouse, Vector2(m.x, m.y), pressed, released);
    // A press and release within one frame still makes a click.
    if (pressed && !held) ProcessPointer(mouse, Vector2(m.x, m.y), false, true);
}

// The press and release steps of one pointer sample, in the order a standard pointer input
// module runs them: raycast, press (down handler, else click handler), release (up handler on the
// pressed object, click when the release lands on the same click handler).
void EventSystem::ProcessPointer(PointerState& s, const Vector2& position, bool pressed, bool released) {
    PointerEventData& data = s.data;
    // Refreshed from the handles for every sample, so the event data does not carry raw object
    // pointers over from an earlier frame.
    data.pointerPress = s.press.Get();
    data.rawPointerPress = s.rawPress.Get();
    data.pointerEnter = s.current.Get();
    // A press may land far from the pointer's last position; that jump is not a drag, so its delta
    // is zero.
    data.delta = pressed ? Vector2(0.0f) : position - data.position;
    data.position = position;
    data.pressedThisFrame = pressed;
    data.releasedThisFrame = released;
    data.used = false;

    RaycastAll(data, results_);
    if (!results_.empty())
        data.pointerCurrentRaycast = results_.front();
    else
        data.pointerCurrentRaycast.Clear();
    GameObject* currentOver = data.pointerCurrentRaycast.gameObject;
    s.current.Reset(currentOver);
    data.pointerEnter = currentOver;

    if (pressed) {
        data.eligibleForClick = true;
        data.delta = Vector2(0.0f);
        data.pressPosition = position;
        data.pointerPressRaycast = data.pointerCurrentRaycast;
        GameObject* newPressed = ExecuteEvents::ExecuteHierarchy<IPointerDownHandler>(
            currentOver, [&](IPointerDownHandler& h) { h.OnPointerDown(data); });
        // An object that handles clicks but not presses still becomes the press target; without
        // this its release could not match below.
        if (!newPressed) newPressed = ExecuteEvents::GetEventHandler<IPointerClickHandler>(currentOver);
        const float now = Time::unscaledTime();
        // With multiClickTime 0.3, presses on one object at 1.0 s and 1.2 s give clickCount 2, and
        // another at 1.6 s starts again at 1. Time is measured from press to press.
        if (newPressed && newPressed == s.lastPress.Get() && now - data.clickTime < multiClickTime)
            ++data.clickCount;
        else
            data.clickCount = 1;
        data.clickTime = now;
        s.press.Reset(newPressed);
        s.rawPress.Reset(currentOver);
        // Unlike press, this survives the release, so the next press can be compared with it.
        s.lastPress.Reset(newPressed);
        data.pointerPress = newPressed;
        data.rawPointerPress = currentOver;
        s.down = true;
    }

    if (released) {
        GameObject* pressedObject = s.press.Get();
        // The up event goes to the object that was pressed, even if the pointer has since moved
        // off it.
        ExecuteEvents::Execute<IPointerUpHandler>(pressedObject,
                                                  [&](IPointerUpHandler& h) { h.OnPointerUp(data); });
        // The search climbs the parents, so releasing over a button's label still finds the
        // button. A child that took the press itself but has no click handler does not match its
        // parent, and no click is sent.
        GameObject* upHandler = ExecuteEvents::GetEventHandler<IPointerClickHandler>(currentOver);
        if (pressedObject && pressedObject == upHandler && data.eligibleForClick)
            ExecuteEvents::Execute<IPointerClickHandler>(
                pressedObject, [&](IPointerClickHandler& h) { h.OnPointerClick(data); });
        data.eligibleForClick = false;
        data.pointerPress = nullptr;
        data.rawPointerPress = nullptr;
        s.press.Reset();
        s.rawPress.Reset();
        s.down = false;
    }
}

void EventSystemModule::OnFrameStart() {
    if (EventSystem* system = EventSystem::current(); system && system->IsActiveAndEnabled())
        system->Process();
}

void EventSystem::Reflect(TypeBuilder<EventSystem>& t) {
    t.Field("readDeviceInput", &EventSystem::readDeviceInput)
        .Field("multiClickTime", &EventSystem::multiClickTime);
}

} // namespace engine
