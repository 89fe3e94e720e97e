// Contracts between the main system, a level and the objects inside it: the level itself, the
// physical objects, the completion and fail conditions, and objects that want to know their level.
#pragma once

#include "engine/core/GameObject.h"
#include "engine/data/Event.h"

namespace engine {
class Rigidbody;
}

namespace Corvane {

class MainSystem;

class ISceneObject {
public:
    virtual ~ISceneObject() = default;
    virtual engine::GameObject* sceneObject() const = 0;
    virtual engine::Transform* transform() const = 0;
};

class ILevel : public virtual ISceneObject {
public:
    // Called once by the main system right after creating the level.
    virtual void Init(MainSystem* mainSystem) = 0;
};

class IPhysical : public virtual ISceneObject {
public:
    virtual engine::Rigidbody* Body() const = 0;
};

class ILevelCompleteCondition {
public:
    virtual ~ILevelCompleteCondition() = default;
    // Fired when the object counts as achieved.
    virtual engine::Event<>& OnComplete() = 0;
};

class ILevelFailCondition {
public:
    virtual ~ILevelFailCondition() = default;
    virtual engine::Event<>& OnFail() = 0;
};

template <class T>
class INeedsLevel {
public:
    virtual ~INeedsLevel() = default;
    // Null when the level is not a T.
    virtual void SetLevel(T* level) = 0;
};

} // namespace Corvane
