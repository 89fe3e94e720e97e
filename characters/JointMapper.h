// The tree of a ragdoll's joined parts: which parts are still joined to a given part. A broken
// joint cuts its link. Kept by the fragile ragdoll.
#pragma once

#include "engine/core/Object.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace engine {
class GameObject;
class Joint;
class Rigidbody;
} // namespace engine

class JointMapper {
public:
    // Deepest recursion of a stakeholder search.
    static constexpr int MAX_ATTEMPTS = 64;

    struct JoinData {
        engine::Handle<engine::Rigidbody> Body;
        // -1 for the root and for a part whose joint broke.
        int ParentIndex = -1;
        std::vector<int> ChildIndices;
    };

    JointMapper();

    // Maps every joint on `partsRoot` and its active descendants; the human keeps its parts side by
    // side under one container, so the search starts there rather than at the root body.
    void Mapping(engine::GameObject* partsRoot);
    void Insulation(engine::Joint* joint);
    // The parts still joined to `target` through unbroken joints, target first; empty when it is
    // not mapped.
    std::vector<engine::Rigidbody*> GetStakeholders(engine::Rigidbody* target) const;
    // Fills `out` the same way without a new list.
    void CollectStakeholders(engine::Rigidbody* target, std::vector<engine::Rigidbody*>& out) const;
    void Dispose();

    const std::vector<JoinData>& JoinDatas() const { return joinDatas; }
    size_t JointCount() const { return joints.size(); }

private:
    static uint64_t Key(const engine::Rigidbody* body);
    int IndexOf(const engine::Rigidbody* body) const;
    int Map(engine::Rigidbody* body);
    void Walk(int index, int depth, std::vector<engine::Rigidbody*>& out) const;

    std::unordered_map<uint64_t, int> indexMap;
    std::vector<engine::Handle<engine::Joint>> joints;
    std::vector<JoinData> joinDatas;
};
