// Added at run time to each jointed ragdoll part: relays the engine's report that the part's joint
// broke, once, with the joint and the break force.
#pragma once

#include "engine/core/Component.h"
#include "engine/data/Event.h"

namespace engine {
class Joint;
template <class T>
class TypeBuilder;
} // namespace engine

class JointBreakEvent : public engine::Component {
public:
    engine::Event<engine::Joint*, float>& OnJointBreakEvent() { return onJointBreak; }

    static void Reflect(engine::TypeBuilder<JointBreakEvent>& t);

    void Awake() override;
    void OnJointBreak(float breakForce) override;

private:
    engine::Event<engine::Joint*, float> onJointBreak;
    // Cleared after the report, so a joint is reported once.
    engine::Handle<engine::Joint> joint;
};
