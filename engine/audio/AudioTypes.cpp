#include "engine/audio/AudioTypes.h"

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/data/Reflection.h"

namespace engine {

void RegisterAudioTypes() {
    // Decoded on the main thread: a level names few clips, and its load is one step anyway.
    Resources::RegisterLoader<AudioClip>({".wav", ".ogg", ".flac"},
                                         [](const AssetFile& f) -> std::shared_ptr<AudioClip> {
                                             AudioClipLoadResult result = LoadClipFile(f.file);
                                             if (!result.clip)
                                                 Log::Error(f.displayName + ": " + result.message);
                                             return result.clip;
                                         });
    RegisterType<AudioSource>("AudioSource");
    RegisterType<AudioListener>("AudioListener");
}

} // namespace engine
