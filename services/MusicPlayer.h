// Starts the background music on the sound manager's music channel once the manager runs, and
// keeps it looping. Sits beside the sound manager's player in the game scene.
#pragma once

#include "engine/core/Component.h"

#include <string>

namespace engine {
template <class T>
class TypeBuilder;
}

namespace Pelkin::HyperCasual {

class MusicPlayer : public engine::Component {
public:
    static void Reflect(engine::TypeBuilder<MusicPlayer>& t);

    bool IsStarted() const { return started_; }

    std::string clipName = "Music/AmbienceLoop";
    // Decibels on top of the manager's music and master levels.
    float volume = -6.0f;
    float fadeInDuration = 2.0f;

    void Update() override;

private:
    bool started_ = false;
};

} // namespace Pelkin::HyperCasual
