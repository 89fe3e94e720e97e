// Checks a long stretch of play makes every frame: bodies that ran away or are not finite, completion
// targets lost without their condition, and the process's resident memory.
#pragma once

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/physics/Rigidbody.h"
#include "framework/LevelContracts.h"
#include "framework/MainSystem.h"
#include "voxel/VoxelRagdoll.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace playchecks {

inline long ResidentKiB() {
    long size = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &size, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// The first body out of the level or not finite (its position, and with `velocity` its velocity
// too), as text; empty when all are fine. The boss's idle blocks wait kinematic at their parking
// spot far outside the level, by design, and ride along with the boss who carries them.
inline std::string BadBody(const engine::Scene& scene, bool velocity) {
    auto finite = [](const engine::Vector3& v) {
        return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
    };
    for (engine::GameObject* root : scene.RootObjects())
        for (engine::Rigidbody* body : root->GetComponentsInChildren<engine::Rigidbody>(true)) {
            const engine::Vector3 p = body->Position();
            const bool out = std::fabs(p.x) >= 200 || std::fabs(p.z) >= 200 || p.y <= -50;
            if (!finite(p) || (velocity && !finite(body->Velocity())) ||
                (out && !(body->IsKinematic() && std::fabs(p.x - VoxelRagdoll::PARK_X) < 100)))
                return body->gameObject()->Name() + " at " + std::to_string(p.x) + " " + std::to_string(p.y) +
                       " " + std::to_string(p.z);
        }
    return {};
}

// Watches the completion targets of the running level: a target whose object is gone while its
// condition never completed leaves a level that can no longer be finished.
class CompletionWatch {
public:
    // Call once per frame; returns the first lost target as text, empty while all is well.
    std::string Check() {
        Corvane::MainSystem* main = Corvane::MainSystem::Singleton();
        Corvane::ILevel* level = main && !main->IsLoading() ? main->CurrentLevel() : nullptr;
        if (!level || !level->sceneObject()) return {};
        if (level->sceneObject() != level_.Get()) Begin(level->sceneObject(), main->CurrentLevelIndex());
        for (const Target& t : targets_)
            if (!t.object.Get() && !*t.completed)
                return "level " + std::to_string(levelIndex_) + " lost " + t.name + " without its condition";
        return {};
    }
    // The targets of the running level whose condition has not completed and whose object is still
    // active, in hierarchy order (as of the last Check).
    std::vector<engine::GameObject*> Remaining() const {
        std::vector<engine::GameObject*> remaining;
        for (const Target& t : targets_)
            if (engine::GameObject* object = t.object.Get();
                object && !*t.completed && object->ActiveInHierarchy())
                remaining.push_back(object);
        return remaining;
    }

private:
    struct Target {
        engine::Handle<engine::GameObject> object;
        std::string name;
        std::shared_ptr<bool> completed;
    };
    void Begin(engine::GameObject* level, int levelIndex) {
        level_ = engine::Handle<engine::GameObject>(level);
        levelIndex_ = levelIndex;
        targets_.clear();
        for (Corvane::ILevelCompleteCondition* condition :
             level->GetComponentsInChildren<Corvane::ILevelCompleteCondition>()) {
            auto* component = dynamic_cast<engine::Component*>(condition);
            if (!component) continue;
            Target t{engine::Handle<engine::GameObject>(component->gameObject()),
                     component->gameObject()->Name(), std::make_shared<bool>(false)};
            condition->OnComplete().AddListener([flag = t.completed] { *flag = true; });
            targets_.push_back(std::move(t));
        }
    }
    engine::Handle<engine::GameObject> level_;
    int levelIndex_ = -1;
    std::vector<Target> targets_;
};

} // namespace playchecks
