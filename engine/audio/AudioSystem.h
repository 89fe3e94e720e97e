// The scene's audio service: opens the output lazily, completes finished clip loads at the start
// of each frame, moves placed sources and the listener, and releases the OpenAL objects of
// destroyed sources. Add one per scene that plays sound.
#pragma once

#include "engine/core/Scene.h"

namespace engine {

class AudioSystem : public SceneSystem {
public:
    // Late, so sources moved by this frame's updates are placed where they ended up.
    int Order() const override { return 100; }
    void OnFrameStart() override;
    void OnLateUpdate() override;
    void OnComponentDestroyed(Component* component) override;

    // Global mute and volume (the same for every scene).
    void SetMuted(bool muted);
    bool Muted() const;
    void SetVolume(float volume);
    float Volume() const;
    bool ResetDevice();
};

} // namespace engine
