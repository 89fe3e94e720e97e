/*
 * Acts as a raycast target that covers the whole screen and keeps pointer state in two places: one
 * record per pointer id, and a main pointer that follows whichever pointer was handled last.
 * Raycast refreshes positions and frame stamps, the down and up handlers change the pressed state,
 * and ManualLateUpdate drops records not refreshed in the current frame. It therefore has to run
 * after the frame's raycasts, or pointers still in use would count as stale.
 */
#include "services/FullScreenInputHandler.h"

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/data/Reflection.h"
#include "engine/render/Camera.h"
#include "engine/render/Screen.h"

#include <algorithm>
#include <vector>

using namespace engine;

namespace Pelkin {

namespace {
int32_t CurrentFrame() {
    return static_cast<int32_t>(Time::frameCount());
}
} // namespace

Vector2 Pointer::NormalizedScreenPosition() const {
    return FullScreenInputHandler::NormalizePointer(screenPosition);
}

Vector2 Pointer::DownNormalizedScreenPosition() const {
    return FullScreenInputHandler::NormalizePointer(downScreenPosition);
}

// The drag since the press in units of the shorter screen side: 540 pixels on a 1080 by 1920
// screen is 0.5.
Vector2 Pointer::DownNormalizedScreenPositionDelta() const {
    return FullScreenInputHandler::NormalizePointer(screenPosition) -
           FullScreenInputHandler::NormalizePointer(downScreenPosition);
}

void Pointer::OnDown(const Vector2& position, int32_t frame) {
    down = true;
    updateFrame = frame;
    downTime = std::chrono::system_clock::now();
    screenPosition = position;
    downScreenPosition = position;
}

// Copies the settings only; the copy starts without pointer records and makes its own main pointer
// on first use.
FullScreenInputHandler::FullScreenInputHandler(const FullScreenInputHandler& other)
    : BaseRaycaster(other), attachedCamera(other.attachedCamera),
      distanceFromCamera(other.distanceFromCamera) {}

Vector2 FullScreenInputHandler::NormalizePointer(const Vector2& position) {
    // Both axes are divided by the same shorter side, so distances keep their proportions and the
    // longer axis can pass 1: on 1920 by 1080, x = 1920 gives about 1.78.
    const float s = static_cast<float>(std::min(Screen::width(), Screen::height()));
    return Vector2(position.x / s, position.y / s);
}

Pointer& FullScreenInputHandler::Main() {
    if (!mainPointer) mainPointer = std::make_unique<Pointer>(Pointer::MAIN_POINTER_ID);
    return *mainPointer;
}

IPointer& FullScreenInputHandler::MainPointer() {
    return Main();
}

Pointer& FullScreenInputHandler::RecordFor(int32_t id) {
    // Inserts only when the id is new; an existing record keeps its pressed state and down
    // position.
    return pointers.try_emplace(id, id).first->second;
}

const Pointer* FullScreenInputHandler::GetPointer(int32_t id) const {
    auto it = pointers.find(id);
    return it == pointers.end() ? nullptr : &it->second;
}

Camera* FullScreenInputHandler::eventCamera() const {
    return attachedCamera.Get();
}

void FullScreenInputHandler::Raycast(const PointerEventData& eventData,
                                     std::vector<RaycastResult>& resultAppendList) {
    const Vector2 position = eventData.position;
    const float width = static_cast<float>(Screen::width());
    const float height = static_cast<float>(Screen::height());
    // The far edges are exclusive, and the negated form also rejects NaN coordinates, for which
    // every comparison is false.
    if (!(position.x >= 0.0f && position.x < width && position.y >= 0.0f && position.y < height)) return;

    RaycastResult hit;
    hit.gameObject = gameObject();
    hit.module = this;
    hit.distance = distanceFromCamera;
    // The number of results already in the list, so this hit's index follows its place in the
    // order.
    hit.index = static_cast<float>(resultAppendList.size());
    // Without a camera the world position and normal keep their default values.
    if (const Camera* camera = attachedCamera.Get()) {
        const Transform* t = camera->transform();
        hit.worldPosition = t->Position() + t->Forward() * distanceFromCamera;
        hit.worldNormal = -t->Forward();
    }
    hit.screenPosition = position;
    hit.displayIndex = 0;
    resultAppendList.push_back(hit);

    // The raycast doubles as the sign of life: a pointer held still sends no new down event, and
    // this stamp is what keeps its record from being dropped.
    const int32_t frame = CurrentFrame();
    Pointer& main = Main();
    main.updateFrame = frame;
    main.screenPosition = position;

    Pointer& record = RecordFor(eventData.pointerId);
    record.updateFrame = frame;
    record.screenPosition = position;
}

void FullScreenInputHandler::OnPointerDown(PointerEventData& eventData) {
    // The cast selects the const overload; without it the method would call itself without end.
    OnPointerDown(static_cast<const PointerEventData&>(eventData));
}

void FullScreenInputHandler::OnPointerUp(PointerEventData& eventData) {
    OnPointerUp(static_cast<const PointerEventData&>(eventData));
}

void FullScreenInputHandler::OnPointerDown(const PointerEventData& eventData) {
    Pointer& record = RecordFor(eventData.pointerId);
    const int32_t frame = CurrentFrame();
    record.OnDown(eventData.position, frame);
    Main().OnDown(eventData.position, frame);
}

void FullScreenInputHandler::OnPointerUp(const PointerEventData& eventData) {
    // The record is only marked as up and keeps its last stamp; ManualLateUpdate removes it in a
    // later frame if no raycast refreshes it.
    RecordFor(eventData.pointerId).OnUp();
    Main().down = false;
}

void FullScreenInputHandler::ManualLateUpdate() {
    Pointer& main = Main();
    const int32_t frame = CurrentFrame();
    // Ids are gathered first because erasing from the map inside the loop over it would invalidate
    // the loop's iterator.
    std::vector<int32_t> stale;
    // A record stamped in frame 10 survives the call in frame 10 and goes in frame 11 unless it
    // was refreshed there.
    for (const auto& [id, record] : pointers)
        if (record.updateFrame < frame) stale.push_back(id);
    for (int32_t id : stale) {
        pointers.erase(id);
        // A pointer can vanish without an up event, so dropping its record also releases the main
        // pointer, which would otherwise stay pressed.
        main.down = false;
    }
}

void FullScreenInputHandler::Reflect(engine::TypeBuilder<FullScreenInputHandler>& t) {
    t.Field("attachedCamera", &FullScreenInputHandler::attachedCamera)
        .Field("distanceFromCamera", &FullScreenInputHandler::distanceFromCamera);
}

} // namespace Pelkin
