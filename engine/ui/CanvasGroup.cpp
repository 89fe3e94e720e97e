/*
 * Combines the canvas groups that apply to one object by walking from it up through its parents.
 */
#include "engine/ui/CanvasGroup.h"

#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "engine/data/Reflection.h"

namespace engine {

CanvasGroup::Effect CanvasGroup::Resolve(const GameObject* object) {
    Effect e;
    for (const Transform* t = object ? object->transform() : nullptr; t; t = t->Parent()) {
        const GameObject* go = t->gameObject();
        bool stop = false;
        for (size_t i = 0; i < go->ComponentCount(); ++i) {
            auto* g = dynamic_cast<const CanvasGroup*>(go->GetComponentAt(i));
            if (!g || !g->Enabled()) continue;
            // Alphas multiply, so 0.5 here under 0.5 above gives 0.25; a flag that one group turns
            // off stays off.
            e.alpha *= Mathf::Clamp01(g->alpha);
            e.interactable = e.interactable && g->interactable;
            e.blocksRaycasts = e.blocksRaycasts && g->blocksRaycasts;
            // Other groups on this same object still count; only the walk to the parents ends.
            stop = stop || g->ignoreParentGroups;
        }
        if (stop) break;
    }
    return e;
}

void CanvasGroup::Reflect(TypeBuilder<CanvasGroup>& t) {
    t.Field("alpha", &CanvasGroup::alpha)
        .Field("interactable", &CanvasGroup::interactable)
        .Field("blocksRaycasts", &CanvasGroup::blocksRaycasts)
        .Field("ignoreParentGroups", &CanvasGroup::ignoreParentGroups);
}

} // namespace engine
