// Two developer buttons under the top corners that skip to the previous or next level; the debug
// menu's level-skip switch shows them. Their clicks go to whatever the system service's owner set.
#pragma once

#include "engine/core/Component.h"

#include <functional>

namespace engine {
class Button;
template <class T>
class TypeBuilder;
} // namespace engine

namespace Pelkin::HyperCasual {

class LevelMoveButtons : public engine::Component {
public:
    static void Reflect(engine::TypeBuilder<LevelMoveButtons>& t);

    // A canvas with both buttons under `parent`, hidden.
    static LevelMoveButtons* Create(engine::Transform* parent, std::function<void()> onPrev,
                                    std::function<void()> onNext);

    engine::Button* PrevButton() const { return prevButton.Get(); }
    engine::Button* NextButton() const { return nextButton.Get(); }

private:
    engine::Handle<engine::Button> prevButton, nextButton;
};

} // namespace Pelkin::HyperCasual
