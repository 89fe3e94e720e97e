/*
 * Registers a canvas as a draw source and draws its branch. DrawScreen has CollectGraphics flatten
 * the hierarchy into items_, then each graphic with some alpha left fills the shared mesh_.
 * Collect walks depth first and carries placement, parent rectangle and group effect down, so
 * objects below the root need not look back up at their parents. Nested canvases register too but
 * draw nothing, as the root's walk already covers their graphics.
 */
#include "engine/ui/Canvas.h"

#include "engine/core/GameObject.h"
#include "engine/data/Reflection.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Screen.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/CanvasScaler.h"

namespace engine {

namespace {
// The group effect is passed by value, so what an object's groups change reaches its children but
// not its siblings.
void Collect(const GameObject* object, const UIAffine& parentToScreen, const Rect& parentRect,
             CanvasGroup::Effect group, bool isRoot, std::vector<Canvas::Item>& out) {
    if (!object->ActiveInHierarchy()) return;
    const Transform* t = object->transform();
    UIAffine toScreen;
    Rect local;
    if (isRoot) {
        RectTransform::Layout(object, toScreen, local);
    } else {
        // The same arithmetic as RectTransform::Layout, reusing the parent's result.
        const RectTransform* rt = object->GetComponent<RectTransform>();
        // Example for x: a parent 400 wide with its pivot at 0.5 starts at -200. Anchors of 0.5
        // give aMin = aMax = 0, so a sizeDelta of 100 is the whole width, and a pivot of 0.5 makes
        // local run from -50 to 50. Without a RectTransform the defaults fill the parent.
        const Vector2 aMin = parentRect.min() + parentRect.size() * (rt ? rt->anchorMin : Vector2(0.0f));
        const Vector2 aMax = parentRect.min() + parentRect.size() * (rt ? rt->anchorMax : Vector2(1.0f));
        const Vector2 pivot = rt ? rt->pivot : Vector2(0.5f);
        const Vector2 size = aMax - aMin + (rt ? rt->sizeDelta : Vector2(0.0f));
        const Vector2 pivotPosition =
            aMin + (aMax - aMin) * pivot + (rt ? rt->anchoredPosition : Vector2(0.0f));
        local = {-size.x * pivot.x, -size.y * pivot.y, size.x, size.y};
        const Vector3 s = t->LocalScale();
        toScreen.scale = parentToScreen.scale * Vector2(s.x, s.y);
        toScreen.offset = parentToScreen.Apply(pivotPosition);
    }
    bool stop = false;
    for (size_t i = 0; i < object->ComponentCount(); ++i) {
        auto* g = dynamic_cast<const CanvasGroup*>(object->GetComponentAt(i));
        if (!g || !g->Enabled()) continue;
        // An inherited alpha of 0.5 is dropped here, so a group alpha of 0.8 gives 0.8 and not
        // 0.4. The stop flag keeps a second such group on this object from resetting the first.
        if (g->ignoreParentGroups && !stop) {
            group = CanvasGroup::Effect();
            stop = true;
        }
        group.alpha *= Mathf::Clamp01(g->alpha);
        group.interactable = group.interactable && g->interactable;
        group.blocksRaycasts = group.blocksRaycasts && g->blocksRaycasts;
    }
    // Own graphics go in before those of the children, which puts the children on top.
    for (size_t i = 0; i < object->ComponentCount(); ++i) {
        auto* graphic = dynamic_cast<Graphic*>(object->GetComponentAt(i));
        if (graphic && graphic->Enabled())
            out.push_back({graphic, toScreen, local, group.alpha, group.blocksRaycasts});
    }
    for (size_t i = 0; i < t->ChildCount(); ++i)
        Collect(t->GetChild(i)->gameObject(), toScreen, local, group, false, out);
}
} // namespace

// The fields registered_, items_ and mesh_ are not copied: the copy adds itself to the render
// system in its own OnEnable.
Canvas::Canvas(const Canvas& other)
    : Component(other), DynamicDrawSource(other), renderMode(other.renderMode),
      sortingOrder(other.sortingOrder) {}

Canvas::~Canvas() {
    Unregister();
}

bool Canvas::isRootCanvas() const {
    const Transform* parent = transform()->Parent();
    return !parent || !parent->gameObject()->GetComponentInParent<Canvas>(true);
}

Canvas* Canvas::rootCanvas() const {
    Canvas* root = const_cast<Canvas*>(this);
    for (const Transform* t = transform()->Parent(); t; t = t->Parent())
        if (Canvas* c = t->gameObject()->GetComponent<Canvas>()) root = c;
    return root;
}

float Canvas::scaleFactor() const {
    const Canvas* root = isRootCanvas() ? this : rootCanvas();
    const CanvasScaler* scaler = root->GetComponent<CanvasScaler>();
    if (!scaler || !scaler->Enabled()) return 1.0f;
    const float s = scaler->ScaleFor(PixelSize());
    // Size divides by this factor, so a scale of zero or less falls back to 1.
    return s > 0.0f ? s : 1.0f;
}

Vector2 Canvas::PixelSize() const {
    return Vector2(float(Screen::width()), float(Screen::height()));
}

void Canvas::CollectGraphics(std::vector<Item>& out) const {
    out.clear();
    Collect(gameObject(), UIAffine(), Rect(), CanvasGroup::Effect(), true, out);
}

void Canvas::OnEnable() {
    if (registered_) return;
    RenderSystem::AddDynamicSource(this);
    registered_ = true;
}

void Canvas::OnDisable() {
    Unregister();
}

void Canvas::OnDestroy() {
    Unregister();
}

void Canvas::Unregister() {
    if (!registered_) return;
    RenderSystem::RemoveDynamicSource(this);
    registered_ = false;
}

void Canvas::DrawScreen(DynamicDrawContext& context) {
    if (!isRootCanvas() || !IsActiveAndEnabled()) return;
    CollectGraphics(items_);
    mesh_.Begin(&context);
    for (Item& item : items_)
        if (item.alpha > 0.0f) item.graphic->Populate(mesh_, item.toScreen, item.local, item.alpha);
    mesh_.Flush();
}

void Canvas::Reflect(TypeBuilder<Canvas>& t) {
    t.Field("renderMode", &Canvas::renderMode).Field("sortingOrder", &Canvas::sortingOrder);
}

} // namespace engine
