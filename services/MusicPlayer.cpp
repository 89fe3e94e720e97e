#include "services/MusicPlayer.h"

#include "engine/data/Reflection.h"
#include "services/SoundManager.h"

namespace Pelkin::HyperCasual {

void MusicPlayer::Reflect(engine::TypeBuilder<MusicPlayer>& t) {
    t.Field("clipName", &MusicPlayer::clipName)
        .Field("volume", &MusicPlayer::volume)
        .Field("fadeInDuration", &MusicPlayer::fadeInDuration);
}

void MusicPlayer::Update() {
    // The manager starts with the service layer, which may come after this component's first frame.
    if (started_ || clipName.empty() || !SoundManager::Instance) return;
    SoundManager::Instance->PlayBgm(clipName, volume, true, 0.0f, fadeInDuration, 0.0f, true);
    started_ = true;
}

} // namespace Pelkin::HyperCasual
