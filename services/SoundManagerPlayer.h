// The main system's sound player until the system service adapter takes over: forwards effect
// requests to the sound manager and steps the manager itself on unscaled time.
#pragma once

#include "engine/core/Component.h"
#include "framework/PlayerInterfaces.h"

namespace engine {
template <class T>
class TypeBuilder;
}

namespace Pelkin::HyperCasual {

class SoundManager;

class SoundManagerPlayer : public engine::Component, public Corvane::ISoundPlayer {
public:
    static void Reflect(engine::TypeBuilder<SoundManagerPlayer>& t);

    int PlaySe(const std::string& name, float volume, bool loop, bool stopSame, float pitch, float delay,
               bool useNativeAudio) override;
    int PlaySeIfLouder(const std::string& name, float volume, float pitch, bool useNativeAudio) override;

    // The manager this player drives; the first one below this object when unset.
    engine::Handle<SoundManager> soundManager;

    void RemapReferences(const engine::ObjectRemap& remap) override;
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    SoundManager* Manager();
    bool started_ = false;
};

} // namespace Pelkin::HyperCasual
