// Names every engine component, record, enum and asset loader for data files in one call, and
// connects particle collisions to physics. The game and the tools call it once at start-up.
#pragma once

namespace engine {

// Idempotent; call before any prefab, level or data asset is read.
void RegisterEngineTypes();

} // namespace engine
