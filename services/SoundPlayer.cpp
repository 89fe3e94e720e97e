/*
 * Draws a name, volume, pitch and delay independently for each play and hands them to the shared
 * sound manager as a non-looping effect, doing nothing when there is no manager or the list is
 * empty.
 */
#include "services/SoundPlayer.h"

#include "engine/core/Random.h"
#include "engine/data/Reflection.h"
#include "services/SoundManager.h"

namespace Pelkin::HyperCasual {

void SoundPlayer::OnEnable() {
    if (!manual) Play();
}

void SoundPlayer::Play() {
    SoundManager* manager = SoundManager::Instance;
    if (!manager || clipNames.empty()) return;
    // Relies on the integer Range leaving out its upper bound, since size() is one past the last
    // index: three names must give 0, 1 or 2.
    const std::string& name = clipNames[engine::Random::Range(0, static_cast<int>(clipNames.size()))];
    const float volume = engine::Random::Range(volumeMin, volumeMax);
    const float pitch = engine::Random::Range(pitchMin, pitchMax);
    const float delay = engine::Random::Range(delayMin, delayMax);
    manager->PlaySe(name, volume, false, true, pitch, delay, false);
}

void SoundPlayer::Reflect(engine::TypeBuilder<SoundPlayer>& t) {
    t.Field("clipNames", &SoundPlayer::clipNames)
        .Field("volumeMin", &SoundPlayer::volumeMin)
        .Field("volumeMax", &SoundPlayer::volumeMax)
        .Field("pitchMin", &SoundPlayer::pitchMin)
        .Field("pitchMax", &SoundPlayer::pitchMax)
        .Field("delayMin", &SoundPlayer::delayMin)
        .Field("delayMax", &SoundPlayer::delayMax)
        .Field("manual", &SoundPlayer::manual)
        .Method("Play", &SoundPlayer::Play);
}

} // namespace Pelkin::HyperCasual
