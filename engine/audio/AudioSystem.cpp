/*
 * Ties the process-wide audio engine to a scene's frame: open and poll at the start, place sources
 * after the updates, forward the rest.
 */
#include "engine/audio/AudioSystem.h"

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioEngine.h"
#include "engine/audio/AudioSource.h"

namespace engine {

void AudioSystem::OnFrameStart() {
    AudioEngine::EnsureOpen();
    AudioClip::PollLoads();
}

void AudioSystem::OnLateUpdate() {
    AudioEngine::SyncPlacement();
}

void AudioSystem::OnComponentDestroyed(Component* component) {
    // Components of other types fail the cast and are left alone; a source stops and gives up its
    // OpenAL source here.
    if (auto* source = dynamic_cast<AudioSource*>(component)) source->ReleaseOutput();
}

void AudioSystem::SetMuted(bool muted) {
    AudioEngine::SetMuted(muted);
}

bool AudioSystem::Muted() const {
    return AudioEngine::Muted();
}

void AudioSystem::SetVolume(float volume) {
    AudioEngine::SetVolume(volume);
}

float AudioSystem::Volume() const {
    return AudioEngine::Volume();
}

bool AudioSystem::ResetDevice() {
    return AudioEngine::ResetDevice();
}

} // namespace engine
