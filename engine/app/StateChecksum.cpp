#include "engine/app/StateChecksum.h"

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/physics/Rigidbody.h"

#include <cmath>
#include <limits>

namespace engine {

int64_t StateChecksum::Quantise(float value) {
    // NaN and infinities get fixed codes so that a blown-up body still hashes the same each run.
    if (std::isnan(value)) return std::numeric_limits<int64_t>::min();
    const double scaled = static_cast<double>(value) / QUANTUM;
    constexpr double LIMIT = 9.0e18;
    if (scaled >= LIMIT) return std::numeric_limits<int64_t>::max();
    if (scaled <= -LIMIT) return std::numeric_limits<int64_t>::min() + 1;
    // llround(-0.0) is 0, so the sign of zero is gone here.
    return std::llround(scaled);
}

uint64_t StateChecksum::Add(uint64_t hash, int64_t value) {
    // Byte by byte, low byte first, so the value does not depend on the machine's byte order.
    auto bits = static_cast<uint64_t>(value);
    for (int i = 0; i < 8; ++i) {
        hash ^= (bits >> (8 * i)) & 0xffu;
        hash *= FNV_PRIME;
    }
    return hash;
}

uint64_t StateChecksum::AddPose(uint64_t hash, const Vector3& position, const Quaternion& rotation) {
    hash = Add(hash, Quantise(position.x));
    hash = Add(hash, Quantise(position.y));
    hash = Add(hash, Quantise(position.z));
    // q and -q are the same rotation; hash the one with w >= 0 (or the first non-zero part positive).
    float sign = 1.0f;
    const float parts[4] = {rotation.w, rotation.x, rotation.y, rotation.z};
    for (float p : parts) {
        if (Quantise(p) != 0) {
            sign = p < 0.0f ? -1.0f : 1.0f;
            break;
        }
    }
    for (float p : parts) hash = Add(hash, Quantise(sign * p));
    return hash;
}

uint64_t StateChecksum::Compute(const Scene& scene) {
    uint64_t hash = FNV_OFFSET;
    int64_t count = 0;
    for (GameObject* root : scene.RootObjects())
        for (Rigidbody* body : root->GetComponentsInChildren<Rigidbody>(true)) {
            hash = AddPose(hash, body->Position(), body->Rotation());
            ++count;
        }
    // A body more or fewer changes the value even when the others did not move.
    return Add(hash, count);
}

} // namespace engine
