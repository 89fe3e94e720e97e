// Plays a timeline's audio cues through the main system's sound player, so the completion
// jingle goes through the same sound manager and per-frame guard as every other effect.
#pragma once

#include "engine/anim/TimelineTargets.h"
#include "engine/core/Component.h"

namespace engine {
template <class T>
class TypeBuilder;
}

class TimelineSoundCue : public engine::Component, public engine::ITimelineAudioTarget {
public:
    static void Reflect(engine::TypeBuilder<TimelineSoundCue>& t);

    void PlayTimelineCue(const std::string& clip) override;

    // Decibel offset for every cue.
    float volume = 0;
};
