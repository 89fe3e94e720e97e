/*
 * Finds an animator's bones by path and keeps them until Rebind clears the map.
 */
#include "engine/anim/Animator.h"

#include "engine/core/Transform.h"
#include "engine/data/Reflection.h"

namespace engine {

Transform* Animator::BoneByPath(std::string_view path) {
    auto it = bones_.find(std::string(path));
    // An empty handle does not count as found, so a bone missing earlier is searched for again.
    if (it != bones_.end() && it->second) return it->second.Get();
    Transform* bone = transform()->Find(path);
    bones_[std::string(path)] = Handle<Transform>(bone);
    return bone;
}

void Animator::Rebind() {
    bones_.clear();
    ++bindVersion_;
}

void Animator::Reflect(TypeBuilder<Animator>& t) {
    t.Method("Rebind", &Animator::Rebind);
}

} // namespace engine
