/*
 * Takes the part's joint at Awake and drops the handle before invoking listeners, so a report
 * raised during the callbacks finds no joint.
 */
#include "characters/JointBreakEvent.h"

#include "engine/data/Reflection.h"
#include "engine/physics/Joint.h"

void JointBreakEvent::Awake() {
    joint.Reset(GetComponent<engine::Joint>());
}

void JointBreakEvent::OnJointBreak(float breakForce) {
    engine::Joint* broken = joint.Get();
    if (!broken) return;
    joint.Reset();
    onJointBreak.Invoke(broken, breakForce);
}

void JointBreakEvent::Reflect(engine::TypeBuilder<JointBreakEvent>&) {}
