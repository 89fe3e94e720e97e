// Makes the whole screen one target of the pointer event system, so a press that no interface
// element takes reaches the game. Keeps a record per pointer id and one main pointer that merges
// them: the last press of any finger, the last raycast position, released by any release.
#pragma once

#include "engine/core/Component.h"
#include "engine/ui/BaseRaycaster.h"
#include "engine/ui/PointerEventData.h"
#include "services/IPointer.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <vector>

namespace engine {
template <class T>
class TypeBuilder;
class Camera;
} // namespace engine

namespace Pelkin {

class FullScreenInputHandler;

class Pointer final : public IPointer {
public:
    // No event pointer uses it.
    static constexpr int32_t MAIN_POINTER_ID = std::numeric_limits<int32_t>::min();

    explicit Pointer(int32_t id) : id(id) {}

    engine::Vector2 ScreenPosition() const override { return screenPosition; }
    engine::Vector2 NormalizedScreenPosition() const override;
    engine::Vector2 DownScreenPosition() const override { return downScreenPosition; }
    engine::Vector2 DownNormalizedScreenPosition() const override;
    engine::Vector2 DownScreenPositionDelta() const override { return screenPosition - downScreenPosition; }
    engine::Vector2 DownNormalizedScreenPositionDelta() const override;
    bool Down() const override { return down; }
    int32_t Id() const override { return id; }
    std::chrono::system_clock::time_point DownTime() const override { return downTime; }
    void ResetDownPointer() override { downScreenPosition = screenPosition; }
    // Engine frame count at the last update of the record.
    int32_t UpdateFrame() const { return updateFrame; }

private:
    friend class FullScreenInputHandler;

    void OnDown(const engine::Vector2& position, int32_t frame);
    void OnUp() { down = false; }

    engine::Vector2 screenPosition{0.0f};
    engine::Vector2 downScreenPosition{0.0f};
    bool down = false;
    std::chrono::system_clock::time_point downTime{};
    int32_t id = 0;
    int32_t updateFrame = 0;
};

class FullScreenInputHandler : public engine::BaseRaycaster,
                               public engine::IPointerDownHandler,
                               public engine::IPointerUpHandler {
public:
    static void Reflect(engine::TypeBuilder<FullScreenInputHandler>& t);

    FullScreenInputHandler() = default;
    // A copy takes the settings, not the pointers seen so far.
    FullScreenInputHandler(const FullScreenInputHandler& other);

    // Scales both axes by the shorter screen side.
    static engine::Vector2 NormalizePointer(const engine::Vector2& position);

    IPointer& MainPointer();
    engine::Camera* eventCamera() const override;
    // Every per-id record, in id order. A plain list: clang 14 cannot compile libstdc++ 12's views
    // over a map, and the fuzz build uses clang.
    std::vector<std::reference_wrapper<IPointer>> GetPointers() {
        std::vector<std::reference_wrapper<IPointer>> all;
        all.reserve(pointers.size());
        for (auto& [id, pointer] : pointers) all.emplace_back(pointer);
        return all;
    }
    // Null for an id never seen.
    const Pointer* GetPointer(int32_t id) const;

    void Raycast(const engine::PointerEventData& eventData,
                 std::vector<engine::RaycastResult>& resultAppendList) override;
    void OnPointerDown(engine::PointerEventData& eventData) override;
    void OnPointerUp(engine::PointerEventData& eventData) override;
    void OnPointerDown(const engine::PointerEventData& eventData);
    void OnPointerUp(const engine::PointerEventData& eventData);
    // Drops records the event system did not raycast this frame.
    void ManualLateUpdate();

    engine::Handle<engine::Camera> attachedCamera;
    // How far in front of the camera the reported hit lies.
    float distanceFromCamera = 0.0f;

private:
    Pointer& Main();
    Pointer& RecordFor(int32_t id);

    std::map<int32_t, Pointer> pointers;
    std::unique_ptr<Pointer> mainPointer;
};

} // namespace Pelkin
