/*
 * Builds an index-linked graph of rigid bodies from their joints, cuts links as joints break, and
 * searches what is still connected. Mapping fills a flat node list and a lookup from body to
 * index. Insulation unlinks a node without removing it, so stored indices stay valid until the
 * next Mapping or Dispose.
 */
#include "characters/JointMapper.h"

#include "engine/core/GameObject.h"
#include "engine/physics/Joint.h"
#include "engine/physics/Rigidbody.h"

#include <algorithm>

namespace {
constexpr size_t CAPACITY = 64;
}

JointMapper::JointMapper() {
    indexMap.reserve(CAPACITY);
    joints.reserve(CAPACITY);
    joinDatas.reserve(CAPACITY);
}

// The generation goes above the low 32 bits: generation 2 with id 5 gives 0x200000005, so the same
// id under another generation is another entry.
uint64_t JointMapper::Key(const engine::Rigidbody* body) {
    return (static_cast<uint64_t>(body->Generation()) << 32) | body->InstanceId();
}

int JointMapper::IndexOf(const engine::Rigidbody* body) const {
    if (!body) return -1;
    auto it = indexMap.find(Key(body));
    return it == indexMap.end() ? -1 : it->second;
}

int JointMapper::Map(engine::Rigidbody* body) {
    const int found = IndexOf(body);
    if (found >= 0) return found;
    const int index = static_cast<int>(joinDatas.size());
    indexMap.emplace(Key(body), index);
    joinDatas.push_back({engine::Handle<engine::Rigidbody>(body), -1, {}});
    return index;
}

void JointMapper::Mapping(engine::GameObject* partsRoot) {
    Dispose();
    if (!partsRoot) return;
    for (engine::Joint* joint : partsRoot->GetComponentsInChildren<engine::Joint>()) {
        joints.emplace_back(joint);
        engine::Rigidbody* body = joint->GetComponent<engine::Rigidbody>();
        engine::Rigidbody* parent = joint->ConnectedBody();
        if (!body) continue;
        // Map may grow joinDatas, so both indices are fetched before a node is touched. A body
        // whose joint has no connected body still gets a node, as a root.
        const int parentIndex = parent ? Map(parent) : -1;
        const int bodyIndex = Map(body);
        if (parentIndex < 0) continue;
        joinDatas[parentIndex].ChildIndices.push_back(bodyIndex);
        joinDatas[bodyIndex].ParentIndex = parentIndex;
    }
}

// The link is found through the joint's own and connected bodies, so call this while the joint can
// still name both.
void JointMapper::Insulation(engine::Joint* joint) {
    if (!joint) return;
    std::erase_if(joints, [joint](const engine::Handle<engine::Joint>& j) { return j.Get() == joint; });
    const int bodyIndex = IndexOf(joint->GetComponent<engine::Rigidbody>());
    const int parentIndex = IndexOf(joint->ConnectedBody());
    if (bodyIndex < 0 || parentIndex < 0) return;
    std::erase(joinDatas[parentIndex].ChildIndices, bodyIndex);
    joinDatas[bodyIndex].ParentIndex = -1;
}

std::vector<engine::Rigidbody*> JointMapper::GetStakeholders(engine::Rigidbody* target) const {
    std::vector<engine::Rigidbody*> out;
    out.reserve(CAPACITY);
    CollectStakeholders(target, out);
    return out;
}

void JointMapper::CollectStakeholders(engine::Rigidbody* target, std::vector<engine::Rigidbody*>& out) const {
    out.clear();
    Walk(IndexOf(target), 0, out);
}

// Depth-first, parent before children, with `out` doubling as the visited list that stops the walk
// from turning back. In a chain 0-1-2, a search from 1 gives 1, 0, 2. A body that is gone ends its
// branch, even if parts beyond it are still linked.
void JointMapper::Walk(int index, int depth, std::vector<engine::Rigidbody*>& out) const {
    if (index < 0 || depth >= MAX_ATTEMPTS) return;
    const JoinData& node = joinDatas[index];
    engine::Rigidbody* body = node.Body.Get();
    if (!body || std::find(out.begin(), out.end(), body) != out.end()) return;
    out.push_back(body);
    if (node.ParentIndex >= 0) Walk(node.ParentIndex, depth + 1, out);
    for (int child : node.ChildIndices) Walk(child, depth + 1, out);
}

void JointMapper::Dispose() {
    indexMap.clear();
    joints.clear();
    joinDatas.clear();
}
