// A timeline asset: tracks on one time line with a duration. Activation tracks switch their object on
// during their clips; animation tracks pose their object's hierarchy from clips; alpha tracks feed a UI
// group; audio tracks fire sound cues. Loaded from JSON under assets/ and played by PlayableDirector.
#pragma once

#include "engine/anim/AnimationClip.h"
#include "engine/core/Curve.h"
#include "engine/data/Asset.h"

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <string>
#include <vector>

namespace engine {

enum class TrackType { Activation, Animation, Alpha, Audio };

struct TimelineClip {
    double start = 0;
    double duration = 0;
    // Animation tracks only.
    std::shared_ptr<const AnimationClip> clip;
    // Clip time at the timeline clip's start.
    double clipIn = 0;
    float speed = 1;
};

struct TimelineCue {
    double time = 0;
    std::string clip;
};

struct TimelineTrack {
    TrackType type = TrackType::Activation;
    std::string name;
    // Path of the bound object from the player's object; "" is the player's object itself.
    std::string target;
    bool muted = false;
    std::vector<TimelineClip> clips;
    AnimationCurve alpha;
    std::vector<TimelineCue> cues;
};

// Also a resource asset, so component fields can name a timeline by path (AnimTypes.h).
class TimelineAsset : public Asset {
public:
    // "<assets>/<resourcePath>.json" (the extension may be given); null when missing, and an error is
    // logged when the file is malformed. Animation clips named by path load the same way.
    static std::shared_ptr<TimelineAsset> Load(const std::string& resourcePath);
    static std::shared_ptr<TimelineAsset> FromJson(const nlohmann::json& json, const std::string& source,
                                                   std::string* error);

    double duration = 0;
    std::vector<TimelineTrack> tracks;
};

} // namespace engine
