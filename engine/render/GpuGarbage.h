// GL names freed by CPU-side objects are queued here and deleted by the device on its next
// frame, with its context current. Names of a context that is gone are simply dropped.
#pragma once

#include <cstdint>

namespace engine::gpu {

// Bumped whenever a context is attached; objects holding names of an older epoch re-upload.
uint32_t Epoch();
void ReleaseMesh(uint32_t epoch, uint32_t vao, uint32_t vbo, uint32_t ibo);
void ReleaseTexture(uint32_t epoch, uint32_t name);

} // namespace engine::gpu
