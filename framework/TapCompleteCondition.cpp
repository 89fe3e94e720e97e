#include "framework/TapCompleteCondition.h"

#include "engine/data/Reflection.h"
#include "framework/MainSystem.h"

namespace Corvane {

void TapCompleteCondition::Reflect(engine::TypeBuilder<TapCompleteCondition>& t) {
    t.Field("tapsRequired", &TapCompleteCondition::tapsRequired)
        .Field("onComplete", &TapCompleteCondition::onComplete);
}

void TapCompleteCondition::Update() {
    MainSystem* main = MainSystem::Singleton();
    if (!main || achieved_) return;
    bool down = main->IsPointerDown();
    // A tap counts when the finger lifts, so the release that ends it is not a new slash.
    if (wasDown_ && !down && ++tapsSeen_ >= tapsRequired) {
        achieved_ = true;
        onComplete.Invoke();
    }
    wasDown_ = down;
}

} // namespace Corvane
