// Hosts every routine the awaitable waits start. Registered as the single instance when it wakes,
// so a component awaiting on its own first frame already finds it.
#pragma once

#include "engine/core/Component.h"

#include <functional>

namespace Corvane {

class CoroutioneManager : public engine::Component {
public:
    static CoroutioneManager* Singleton();

    // Runs `routine` to its end as a nested routine, then `callback` when one is given.
    engine::RoutineId RunCoroutine(engine::Routine routine, std::function<void()> callback = {});

    void Awake() override;
    void Start() override;
    void OnDestroy() override;
};

} // namespace Corvane
