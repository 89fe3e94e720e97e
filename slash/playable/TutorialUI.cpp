/*
 * Hides the drag hint on the first press by making its canvas group transparent and stopping its
 * animation.
 */
#include "slash/playable/TutorialUI.h"

#include "engine/data/Reflection.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/UIAnimation.h"

void TutorialUI::Reflect(engine::TypeBuilder<TutorialUI>& t) {
    t.Field("canvasGroup", &TutorialUI::canvasGroup)
        .Field("animator", &TutorialUI::animator)
        .Field("isShowing", &TutorialUI::isShowing)
        .Method("HandleTouchStart", &TutorialUI::HandleTouchStart)
        .Method("Hide", &TutorialUI::Hide);
}

void TutorialUI::HandleTouchStart() {
    // Later presses end here, so Hide's work is not repeated.
    if (!isShowing) return;
    Hide();
}

void TutorialUI::Hide() {
    isShowing = false;
    if (engine::CanvasGroup* group = canvasGroup.Get()) group->alpha = 0.0f;
    if (engine::UIAnimation* animation = animator.Get()) {
        // Stopped and disabled, so that the pulse cannot bring the alpha back.
        animation->Stop();
        animation->SetEnabled(false);
    }
}
