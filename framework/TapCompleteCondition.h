// A completion condition achieved after the player has pressed the screen a number of times;
// the placeholder and tutorial levels use it before the gameplay targets exist.
#pragma once

#include "engine/core/Component.h"
#include "engine/data/Event.h"
#include "framework/LevelContracts.h"

namespace engine {
template <class T>
class TypeBuilder;
}

namespace Corvane {

class TapCompleteCondition : public engine::Component, public ILevelCompleteCondition {
public:
    static void Reflect(engine::TypeBuilder<TapCompleteCondition>& t);

    engine::Event<>& OnComplete() override { return onComplete; }
    int TapsSeen() const { return tapsSeen_; }
    bool IsAchieved() const { return achieved_; }

    int tapsRequired = 1;
    engine::Event<> onComplete;

    void Update() override;

private:
    bool wasDown_ = false;
    int tapsSeen_ = 0;
    bool achieved_ = false;
};

} // namespace Corvane
