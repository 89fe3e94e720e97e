// An animation clip asset: a length, a frame rate, a loop flag, keyed local position, rotation and
// scale per bone path, and float curves for named properties. Loaded from JSON under assets/;
// played by animators, the legacy Animation component and timeline animation tracks.
#pragma once

#include "engine/core/Curve.h"
#include "engine/core/Math.h"
#include "engine/data/Asset.h"

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <string>
#include <vector>

namespace engine {

struct VectorKey {
    float time = 0;
    Vector3 value{0, 0, 0};
};

struct RotationKey {
    float time = 0;
    Quaternion value{1, 0, 0, 0};
};

// The keys of one bone, found by its path from the animated root ("" is the root itself).
// Channels without keys leave that part of the bone alone.
struct BoneCurves {
    std::string path;
    std::vector<VectorKey> position;
    std::vector<RotationKey> rotation;
    std::vector<VectorKey> scale;
};

// A named float, sent to IAnimatedFloatProperty components: those on the object at `path`, or
// anywhere in the animated hierarchy when the path is empty.
struct FloatCurveBinding {
    std::string path;
    std::string property;
    AnimationCurve curve;
};

// Also a resource asset, so component fields can name a clip by path (AnimTypes.h).
class AnimationClip : public Asset {
public:
    AnimationClip() = default;

    // Loads "<assets>/<resourcePath>.json" (the extension may be given). Null when the file does not
    // exist, so callers report a missing clip their own way; a malformed file logs an error too.
    static std::shared_ptr<AnimationClip> Load(const std::string& resourcePath);
    static std::shared_ptr<AnimationClip> LoadFile(const std::string& file, std::string* error);
    // `source` names the file in error texts, which carry the JSON pointer of the fault.
    static std::shared_ptr<AnimationClip> FromJson(const nlohmann::json& json, const std::string& source,
                                                   std::string* error);

    const std::string& Name() const { return name; }
    float Length() const { return length; }
    float FrameRate() const { return frameRate; }
    bool IsLooping() const { return loop; }
    const std::vector<BoneCurves>& Bones() const { return bones; }
    const std::vector<FloatCurveBinding>& Floats() const { return floats; }

    // Clip time for a playback time: wrapped into [0, length) when looping, else held in [0, length].
    float LocalTime(double time) const;
    static Vector3 Sample(const std::vector<VectorKey>& keys, float time);
    static Quaternion Sample(const std::vector<RotationKey>& keys, float time);

    std::string name;
    float length = 0;
    float frameRate = 60;
    bool loop = false;
    std::vector<BoneCurves> bones;
    std::vector<FloatCurveBinding> floats;
};

} // namespace engine
