/*
 * Looks up a clip's bones and float properties in a hierarchy once, then samples the curves into
 * whatever is still alive. Bind fills two lists and Apply walks them. The bone list runs parallel
 * to the clip's own bone list, while a sink carries the index of its float curve, since one curve
 * may reach several components or none. Bind has to come before Apply, which does nothing while
 * there is no clip.
 */
#include "engine/anim/ClipBinding.h"

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"

namespace engine {
namespace {

// Every sink of `property` on `object` and, when `deep`, below it; inactive objects included.
template <class Sink>
void CollectSinks(Transform* object, const std::string& property, bool deep, size_t curve,
                  std::vector<Sink>& sinks) {
    GameObject* go = object->gameObject();
    for (size_t i = 0; i < go->ComponentCount(); ++i) {
        Component* c = go->GetComponentAt(i);
        auto* sink = dynamic_cast<IAnimatedFloatProperty*>(c);
        if (!sink || !sink->HasAnimatedFloat(property)) continue;
        // The raw interface pointer cannot tell when its component is destroyed, so the weak
        // handle beside it must be tested before each use.
        sinks.push_back({Handle<Component>(c), sink, curve});
    }
    if (!deep) return;
    for (Transform* child : object->Children()) CollectSinks(child, property, true, curve, sinks);
}

} // namespace

void ClipBinding::Reset() {
    root_.Reset();
    clip_.reset();
    bones_.clear();
    sinks_.clear();
}

// A bone handle that was never set marks a path that found nothing and does not count as stale.
// Otherwise a clip naming one missing bone would search the hierarchy again on each Bind.
bool ClipBinding::Stale() const {
    for (const auto& bone : bones_)
        if (bone.WasSet() && !bone) return true;
    for (const auto& sink : sinks_)
        if (!sink.component) return true;
    return false;
}

void ClipBinding::Bind(Transform* root, const std::shared_ptr<const AnimationClip>& clip) {
    if (root_.Get() == root && root && clip_ == clip && !Stale()) return;
    Reset();
    if (!root || !clip) return;
    root_.Reset(root);
    clip_ = clip;
    bones_.reserve(clip->Bones().size());
    // A path that finds nothing still takes an entry, because Apply pairs bones_[i] with the
    // clip's bone i.
    for (const BoneCurves& bone : clip->Bones()) bones_.emplace_back(root->Find(bone.path));
    // Straight into the kept lists: a record that switches clips binds again mid-level.
    for (size_t i = 0; i < clip->Floats().size(); ++i) {
        const FloatCurveBinding& binding = clip->Floats()[i];
        // An empty path reaches matching components on the root and everything below it; a named
        // path reaches only the components of that one object.
        if (binding.path.empty()) {
            CollectSinks(root, binding.property, true, i, sinks_);
        } else if (Transform* object = root->Find(binding.path)) {
            CollectSinks(object, binding.property, false, i, sinks_);
        }
    }
}

void ClipBinding::Apply(float time) const {
    if (!clip_) return;
    const auto& curves = clip_->Bones();
    for (size_t i = 0; i < bones_.size(); ++i) {
        Transform* bone = bones_[i].Get();
        if (!bone) continue;
        const BoneCurves& c = curves[i];
        if (!c.position.empty()) bone->SetLocalPosition(AnimationClip::Sample(c.position, time));
        if (!c.rotation.empty()) bone->SetLocalRotation(AnimationClip::Sample(c.rotation, time));
        if (!c.scale.empty()) bone->SetLocalScale(AnimationClip::Sample(c.scale, time));
    }
    for (const Sink& sink : sinks_) {
        if (!sink.component) continue;
        const FloatCurveBinding& binding = clip_->Floats()[sink.curve];
        sink.property->SetAnimatedFloat(binding.property, binding.curve.Evaluate(time));
    }
}

} // namespace engine
