// Names the animator, legacy animation and timeline player types and their enums for data files,
// and registers the loaders that let fields name animation clips and timelines by resource path.
#pragma once

namespace engine {

// Idempotent; call once at start-up, before level data is read.
void RegisterAnimTypes();

} // namespace engine
