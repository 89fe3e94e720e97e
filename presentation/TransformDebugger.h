// Debugging aid: holds the rigid body of its object so a debugger can inspect it; nothing else.
#pragma once

#include "engine/core/Component.h"

namespace engine {
class Rigidbody;
}

class TransformDebugger : public engine::Component {
public:
    void Start() override;

    engine::Handle<engine::Rigidbody> rb;
};
