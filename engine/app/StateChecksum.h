// A 64-bit fingerprint of the simulated state: the positions and rotations of every Rigidbody in
// hierarchy order, rounded so that -0/+0 and float noise far below a visible difference agree.
// Recordings store it every N frames; a replay compares it to find the first frame that differs.
#pragma once

#include "engine/core/Math.h"

#include <cstddef>
#include <cstdint>

namespace engine {

class Scene;

class StateChecksum {
public:
    // Grid the values are rounded to: metres for positions, quaternion units for rotations.
    static constexpr double QUANTUM = 1e-5;
    static constexpr uint64_t FNV_OFFSET = 14695981039346656037ull;
    static constexpr uint64_t FNV_PRIME = 1099511628211ull;

    // Every body of the scene, active or not, roots in creation order and depth first below.
    static uint64_t Compute(const Scene& scene);

    // The steps Compute is built from, for code that fingerprints its own state alike.
    static int64_t Quantise(float value);
    static uint64_t Add(uint64_t hash, int64_t value);
    static uint64_t AddPose(uint64_t hash, const Vector3& position, const Quaternion& rotation);
};

} // namespace engine
