// Plays one effect picked at random from a list, at a random volume, pitch and delay, through the
// sound manager; when enabled unless `manual`, and from Play(). Level objects use it for ambience.
#pragma once

#include "engine/core/Component.h"

#include <string>
#include <vector>

namespace engine {
template <class T>
class TypeBuilder;
}

namespace Pelkin::HyperCasual {

class SoundPlayer : public engine::Component {
public:
    static void Reflect(engine::TypeBuilder<SoundPlayer>& t);

    void Play();

    void OnEnable() override;

    std::vector<std::string> clipNames;
    float volumeMin = 0.0f;
    float volumeMax = 0.0f;
    float pitchMin = 1.0f;
    float pitchMax = 1.0f;
    float delayMin = 0.0f;
    float delayMax = 0.0f;
    // Plays only when Play() is called.
    bool manual = false;
};

} // namespace Pelkin::HyperCasual
