/*
 * Drives one sound manager through a lazy lookup that fills the handle whenever it is empty, so
 * effect requests can still find a manager that appears after Awake. Stepping and the final stop
 * depend on Awake having found one, because that is where started_ is set.
 */
#include "services/SoundManagerPlayer.h"

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/data/Reflection.h"
#include "services/SoundManager.h"

#include <algorithm>

namespace Pelkin::HyperCasual {

SoundManager* SoundManagerPlayer::Manager() {
    if (!soundManager) soundManager = GetComponentInChildren<SoundManager>(true);
    return soundManager.Get();
}

void SoundManagerPlayer::RemapReferences(const engine::ObjectRemap& remap) {
    remap.Remap(soundManager);
}

void SoundManagerPlayer::Awake() {
    // Started here so the main system's first frame can already play sounds.
    if (SoundManager* manager = Manager()) {
        manager->ManualStart();
        started_ = true;
    }
}

// A frame that took 2 s moves fades and delays on by 0.1 s only.
void SoundManagerPlayer::Update() {
    if (!started_) return;
    if (SoundManager* manager = Manager())
        // A long hitch (a loading frame) must not skip fades and delays wholesale.
        manager->ManualUpdate(std::min(engine::Time::unscaledDeltaTime(), 0.1f));
}

void SoundManagerPlayer::OnDestroy() {
    // Reads the handle directly instead of calling Manager(), so teardown does not search the
    // children for a manager.
    if (SoundManager* manager = soundManager.Get(); manager && started_) manager->StopAll(true);
}

int SoundManagerPlayer::PlaySe(const std::string& name, float volume, bool loop, bool stopSame, float pitch,
                               float delay, bool useNativeAudio) {
    SoundManager* manager = Manager();
    // Without a manager the caller gets the same value as for a sound that was not played, so one
    // check covers both cases.
    return manager ? manager->PlaySe(name, volume, loop, stopSame, pitch, delay, useNativeAudio)
                   : SoundManager::NOT_PLAYED;
}

int SoundManagerPlayer::PlaySeIfLouder(const std::string& name, float volume, float pitch,
                                       bool useNativeAudio) {
    SoundManager* manager = Manager();
    return manager ? manager->PlaySeIfLouder(name, volume, pitch, useNativeAudio) : SoundManager::NOT_PLAYED;
}

void SoundManagerPlayer::Reflect(engine::TypeBuilder<SoundManagerPlayer>& t) {
    t.Field("soundManager", &SoundManagerPlayer::soundManager);
}

} // namespace Pelkin::HyperCasual
