// What timeline tracks drive on their bound objects without the anim module knowing UI or audio:
// UI groups take the alpha track's value and sound sources play the audio track's cues. The track
// uses the first such component on its bound object.
#pragma once

#include <string>

namespace engine {

class ITimelineAlphaTarget {
public:
    virtual ~ITimelineAlphaTarget() = default;
    virtual void SetTimelineAlpha(float alpha) = 0;
};

class ITimelineAudioTarget {
public:
    virtual ~ITimelineAudioTarget() = default;
    // `clip` is the sound's name as the cue gives it.
    virtual void PlayTimelineCue(const std::string& clip) = 0;
};

} // namespace engine
