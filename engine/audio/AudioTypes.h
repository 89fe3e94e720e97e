// Names the audio source and listener types for data files and registers the clip loader, so
// fields can name sound files by resource path ("Sounds/ChainImpact").
#pragma once

namespace engine {

// Idempotent; call once at start-up, before level data is read.
void RegisterAudioTypes();

} // namespace engine
