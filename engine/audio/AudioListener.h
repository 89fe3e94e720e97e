// The ears of the scene for placed (3D) sources: the audio system moves the OpenAL listener to
// the object of the most recently enabled listener each frame. 2D sources do not need one.
#pragma once

#include "engine/core/Component.h"

namespace engine {

class AudioListener : public Component {
public:
    void OnEnable() override;
    void OnDisable() override;

    // Engine side: copy this object's position and orientation to the output's listener.
    void Sync() const;
};

} // namespace engine
