// Names the UI and pointer-event component types, their records and enums for data files.
#pragma once

namespace engine {

// Idempotent; call once at start-up, before level data is read.
void RegisterUITypes();

} // namespace engine
