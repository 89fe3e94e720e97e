// Base of everything the pointer event system asks "what is under this pointer?": the UI's
// graphic raycaster and scene-level raycasters such as a full-screen input handler. Enabled
// raycasters are registered in the order they were enabled.
#pragma once

#include "engine/core/Component.h"
#include "engine/ui/PointerEventData.h"

#include <climits>
#include <vector>

namespace engine {

class Camera;

class BaseRaycaster : public Component {
public:
    BaseRaycaster() = default;
    BaseRaycaster(const BaseRaycaster& other) : Component(other) {}
    ~BaseRaycaster() override;

    // Appends what lies under the event's position to `resultAppendList`.
    virtual void Raycast(const PointerEventData& eventData, std::vector<RaycastResult>& resultAppendList) = 0;
    // The camera whose depth orders this raycaster's hits against another's; null for none.
    virtual Camera* eventCamera() const { return nullptr; }
    // Higher priorities come first when hits of two raycasters are compared.
    virtual int sortOrderPriority() const { return INT_MIN; }
    virtual int renderOrderPriority() const { return INT_MIN; }
    // Hits of raycasters with the same root compare their depths.
    virtual const BaseRaycaster* rootRaycaster() const { return this; }

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    static const std::vector<BaseRaycaster*>& All();

private:
    void Unregister();
    bool registered_ = false;
};

} // namespace engine
