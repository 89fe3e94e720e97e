/*
 * Keeps the enabled listener in the engine's single slot and copies its transform to OpenAL on
 * each Sync.
 */
#include "engine/audio/AudioListener.h"

#include "engine/audio/AudioEngine.h"
#include "engine/core/Transform.h"

#include <AL/al.h>

namespace engine {

void AudioListener::OnEnable() {
    AudioEngine::SetListener(this);
}

void AudioListener::OnDisable() {
    // A listener enabled later may hold the slot by now, so it is cleared only while it is still
    // this one.
    if (AudioEngine::Listener() == this) AudioEngine::SetListener(nullptr);
}

void AudioListener::Sync() const {
    if (!AudioEngine::HasDevice()) return;
    // OpenAL is right-handed and the engine is not: z flips.
    Vector3 p = transform()->Position();
    Vector3 f = transform()->Forward();
    Vector3 u = transform()->Up();
    alListener3f(AL_POSITION, p.x, p.y, -p.z);
    const ALfloat orientation[6] = {f.x, f.y, -f.z, u.x, u.y, -u.z};
    alListenerfv(AL_ORIENTATION, orientation);
}

} // namespace engine
