/*
 * Looks up the object's rigid body once, at start, and keeps a handle to it.
 */
#include "presentation/TransformDebugger.h"

#include "engine/core/GameObject.h"
#include "engine/physics/Rigidbody.h"

void TransformDebugger::Start() {
    rb.Reset(GetComponent<engine::Rigidbody>());
}
