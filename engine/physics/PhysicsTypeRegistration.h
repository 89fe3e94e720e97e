// Names the physics components, their limit and drive records and the physics enums for data files.
#pragma once

namespace engine {

// Idempotent; call once at start-up, before level data is read.
void RegisterPhysicsTypes();

} // namespace engine
