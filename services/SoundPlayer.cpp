#include "services/SoundPlayer.h"

#include "engine/core/Random.h"
#include "services/SoundManager.h"

namespace Pelkin::HyperCasual {

void SoundPlayer::OnEnable() {
    if (!manual) Play();
}

void SoundPlayer::Play() {
    SoundManager* manager = SoundManager::Instance;
    if (!manager || clipNames.empty()) return;
    const std::string& name = clipNames[engine::Random::Range(0, static_cast<int>(clipNames.size()))];
    const float volume = engine::Random::Range(volumeMin, volumeMax);
    const float pitch = engine::Random::Range(pitchMin, pitchMax);
    const float delay = engine::Random::Range(delayMin, delayMax);
    manager->PlaySe(name, volume, false, true, pitch, delay, false);
}

} // namespace Pelkin::HyperCasual
