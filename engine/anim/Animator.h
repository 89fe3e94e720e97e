// The animator of a character: the root its clips' bone paths start from. Clips reach it through a
// single-clip PlayableGraph (PlayableGraph.h); a disabled or inactive animator poses nothing while
// its graph's time still runs. Character animation players hold one of these.
#pragma once

#include "engine/core/Component.h"

#include <string>
#include <string_view>
#include <unordered_map>

namespace engine {

class Transform;
template <class T>
class TypeBuilder;

class Animator final : public Component {
public:
    Animator() = default;
    // A copy maps its bones afresh under its own object.
    Animator(const Animator& other) : Component(other) {}

    // The bone at `path` from this object ("" is the object itself); found once, then kept.
    Transform* BoneByPath(std::string_view path);
    // Forgets the bone map and every clip binding, after the hierarchy changed shape.
    void Rebind();
    // Bumped by Rebind; graphs bind their clip again when it changes.
    uint32_t BindVersion() const { return bindVersion_; }

    static void Reflect(TypeBuilder<Animator>& t);

private:
    std::unordered_map<std::string, Handle<Transform>> bones_;
    uint32_t bindVersion_ = 0;
};

} // namespace engine
