/*
 * Reads animation clips from JSON and samples them. Load finds the file, LoadFile parses its text
 * and FromJson walks the document; a fault found on the way is thrown as a ClipError and caught in
 * FromJson, which turns it into null and an error text. Key order is checked while reading because
 * sampling finds keys by binary search. For playback, LocalTime maps a running time into the clip,
 * and the Sample overloads blend the two keys around the result.
 */
#include "engine/anim/AnimationClip.h"

#include "engine/core/Log.h"
#include "engine/core/Paths.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace engine {
namespace {

using nlohmann::json;

// A load fault with the JSON pointer where it sits.
struct ClipError : std::runtime_error {
    ClipError(const std::string& pointer, const std::string& what)
        : std::runtime_error(pointer + ": " + what) {}
};

float Number(const json& value, const std::string& pointer) {
    if (!value.is_number()) throw ClipError(pointer, "expected a number");
    const float f = value.get<float>();
    // A JSON number such as 1e300 fits a double but becomes infinite as a float, so the check
    // follows the conversion.
    if (!std::isfinite(f)) throw ClipError(pointer, "expected a finite number");
    return f;
}

// A missing key reads as an empty list. The result refers either to that shared empty array or
// into `owner`, which must therefore outlive it.
const json& Array(const json& owner, const char* key, const std::string& pointer) {
    static const json empty = json::array();
    auto it = owner.find(key);
    if (it == owner.end()) return empty;
    if (!it->is_array()) throw ClipError(pointer + "/" + key, "expected an array");
    return *it;
}

// Rows of [time, x, y, z]; times must not go backwards.
std::vector<VectorKey> VectorKeys(const json& rows, const std::string& pointer) {
    std::vector<VectorKey> keys;
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::string at = pointer + "/" + std::to_string(i);
        if (!rows[i].is_array() || rows[i].size() != 4) throw ClipError(at, "expected [time, x, y, z]");
        VectorKey key{
            Number(rows[i][0], at + "/0"),
            {Number(rows[i][1], at + "/1"), Number(rows[i][2], at + "/2"), Number(rows[i][3], at + "/3")}};
        // Equal times pass and make a step: with two keys at time 1, sampling just before 1 heads
        // for the first, and sampling at 1 gives the second.
        if (!keys.empty() && key.time < keys.back().time) throw ClipError(at, "key times must not decrease");
        keys.push_back(key);
    }
    return keys;
}

// Rows of [time, x, y, z] Euler degrees, or [time, x, y, z, w] quaternions.
std::vector<RotationKey> RotationKeys(const json& rows, const std::string& pointer) {
    std::vector<RotationKey> keys;
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::string at = pointer + "/" + std::to_string(i);
        if (!rows[i].is_array() || (rows[i].size() != 4 && rows[i].size() != 5))
            throw ClipError(at, "expected [time, x, y, z] in degrees or [time, x, y, z, w]");
        float v[4] = {0, 0, 0, 0};
        for (size_t c = 1; c < rows[i].size(); ++c)
            v[c - 1] = Number(rows[i][c], at + "/" + std::to_string(c));
        RotationKey key{Number(rows[i][0], at + "/0"), {}};
        // Four columns are Euler degrees. With five, the file puts w last but the Quaternion
        // constructor takes it first, so the row [0, 0, 0, 0, 1] becomes the identity (1, 0, 0,
        // 0).
        key.value = rows[i].size() == 4 ? Quat::Euler(v[0], v[1], v[2])
                                        : Quat::Normalize(Quaternion(v[3], v[0], v[1], v[2]));
        if (!keys.empty() && key.time < keys.back().time) throw ClipError(at, "key times must not decrease");
        keys.push_back(key);
    }
    return keys;
}

// Rows of [time, value] (straight lines between keys) or [time, value, inTangent, outTangent].
AnimationCurve FloatKeys(const json& rows, const std::string& pointer) {
    std::vector<Keyframe> keys;
    // Marks the rows that bring their own tangents, so that the second pass leaves them alone.
    std::vector<bool> given;
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::string at = pointer + "/" + std::to_string(i);
        if (!rows[i].is_array() || (rows[i].size() != 2 && rows[i].size() != 4))
            throw ClipError(at, "expected [time, value] or [time, value, inTangent, outTangent]");
        Keyframe key(Number(rows[i][0], at + "/0"), Number(rows[i][1], at + "/1"));
        if (rows[i].size() == 4) {
            key.inTangent = Number(rows[i][2], at + "/2");
            key.outTangent = Number(rows[i][3], at + "/3");
        }
        // Stricter than for vector and rotation keys, because the slopes below divide by the time
        // between neighbours.
        if (!keys.empty() && key.time <= keys.back().time) throw ClipError(at, "key times must increase");
        keys.push_back(key);
        given.push_back(rows[i].size() == 4);
    }
    // A second pass, since an outgoing slope needs the next key. Rows [0, 0], [2, 4] and [3, 4]
    // give the middle key an incoming slope of 4 / 2 = 2 and an outgoing slope of 0 / 1 = 0. The
    // first key's incoming and the last key's outgoing tangent keep what Keyframe's constructor
    // set.
    for (size_t i = 0; i < keys.size(); ++i) {
        if (given[i]) continue;
        if (i > 0)
            keys[i].inTangent = (keys[i].value - keys[i - 1].value) / (keys[i].time - keys[i - 1].time);
        if (i + 1 < keys.size())
            keys[i].outTangent = (keys[i + 1].value - keys[i].value) / (keys[i + 1].time - keys[i].time);
    }
    return AnimationCurve(std::move(keys));
}

// An absent optional string reads as empty, but a value of another type is an error whether
// required or not.
std::string String(const json& owner, const char* key, const std::string& pointer, bool required) {
    auto it = owner.find(key);
    if (it == owner.end()) {
        if (required) throw ClipError(pointer, std::string("missing \"") + key + "\"");
        return {};
    }
    if (!it->is_string()) throw ClipError(pointer + "/" + key, "expected a string");
    return it->get<std::string>();
}

// Expects a fresh clip, since bones and floats are appended. It may throw with the clip half
// filled.
void Parse(const json& root, AnimationClip& clip) {
    if (!root.is_object()) throw ClipError("", "expected an object");
    clip.name = String(root, "name", "", false);
    if (auto it = root.find("frameRate"); it != root.end()) clip.frameRate = Number(*it, "/frameRate");
    if (clip.frameRate <= 0) throw ClipError("/frameRate", "must be above 0");
    if (auto it = root.find("loop"); it != root.end()) {
        if (!it->is_boolean()) throw ClipError("/loop", "expected true or false");
        clip.loop = it->get<bool>();
    }
    // Starts at 0, so a clip without keys, or with negative key times only, gets length 0.
    float lastKey = 0;
    const json& bones = Array(root, "bones", "");
    for (size_t i = 0; i < bones.size(); ++i) {
        const std::string at = "/bones/" + std::to_string(i);
        if (!bones[i].is_object()) throw ClipError(at, "expected an object");
        BoneCurves bone;
        bone.path = String(bones[i], "path", at, true);
        bone.position = VectorKeys(Array(bones[i], "position", at), at + "/position");
        bone.rotation = RotationKeys(Array(bones[i], "rotation", at), at + "/rotation");
        bone.scale = VectorKeys(Array(bones[i], "scale", at), at + "/scale");
        // Keys are in time order, so the last one of each channel is its latest.
        if (!bone.position.empty()) lastKey = std::max(lastKey, bone.position.back().time);
        if (!bone.rotation.empty()) lastKey = std::max(lastKey, bone.rotation.back().time);
        if (!bone.scale.empty()) lastKey = std::max(lastKey, bone.scale.back().time);
        clip.bones.push_back(std::move(bone));
    }
    const json& floats = Array(root, "floats", "");
    for (size_t i = 0; i < floats.size(); ++i) {
        const std::string at = "/floats/" + std::to_string(i);
        if (!floats[i].is_object()) throw ClipError(at, "expected an object");
        FloatCurveBinding binding;
        binding.path = String(floats[i], "path", at, false);
        binding.property = String(floats[i], "property", at, true);
        binding.curve = FloatKeys(Array(floats[i], "keys", at), at + "/keys");
        if (binding.curve.Length() > 0) lastKey = std::max(lastKey, binding.curve.Keys().back().time);
        clip.floats.push_back(std::move(binding));
    }
    // Without a stated length the clip ends at its last key.
    clip.length = lastKey;
    // A stated length wins even when keys lie beyond it: with keys at 1 and 3 and a length of 2,
    // playback ends halfway between them.
    if (auto it = root.find("length"); it != root.end()) clip.length = Number(*it, "/length");
    if (clip.length < 0) throw ClipError("/length", "must not be negative");
}

} // namespace

// On a fault the half-filled clip is dropped and null returned; `error` may be null when the
// caller does not want the text.
std::shared_ptr<AnimationClip> AnimationClip::FromJson(const json& json, const std::string& source,
                                                       std::string* error) {
    auto clip = std::make_shared<AnimationClip>();
    try {
        Parse(json, *clip);
    } catch (const ClipError& e) {
        if (error) *error = source + ": " + e.what();
        return nullptr;
    }
    return clip;
}

std::shared_ptr<AnimationClip> AnimationClip::LoadFile(const std::string& file, std::string* error) {
    std::ifstream in(file);
    if (!in) {
        if (error) *error = file + ": cannot be opened";
        return nullptr;
    }
    // With exceptions turned off by the last argument, bad JSON comes back as a discarded value.
    json parsed = json::parse(in, nullptr, false);
    if (parsed.is_discarded()) {
        if (error) *error = file + ": not valid JSON";
        return nullptr;
    }
    auto clip = FromJson(parsed, file, error);
    if (clip && clip->name.empty()) clip->name = std::filesystem::path(file).stem().string();
    return clip;
}

std::shared_ptr<AnimationClip> AnimationClip::Load(const std::string& resourcePath) {
    std::string file = Paths::AssetsDir() + resourcePath;
    // Any other extension counts as part of the name, so "run.v2" is looked up as "run.v2.json".
    if (std::filesystem::path(resourcePath).extension() != ".json") file += ".json";
    std::error_code ec;
    // The error code overload does not throw on a failed lookup, which then counts as a missing
    // file.
    if (!std::filesystem::is_regular_file(file, ec)) return nullptr;
    std::string error;
    auto clip = LoadFile(file, &error);
    if (!clip) Log::Error("Animation clip " + error);
    return clip;
}

float AnimationClip::LocalTime(double time) const {
    // With a length of zero the remainder below would be NaN.
    if (length <= 0) return 0;
    if (!loop) return static_cast<float>(std::clamp(time, 0.0, static_cast<double>(length)));
    // The remainder keeps the sign of the time, so a negative one is moved up by a length: with a
    // length of 2, 5 gives 1 and -0.5 gives 1.5.
    double wrapped = std::fmod(time, static_cast<double>(length));
    if (wrapped < 0) wrapped += length;
    return static_cast<float>(wrapped);
}

namespace {

// Index of the last key at or before `time`, and the blend toward the next one.
template <class Key>
size_t Segment(const std::vector<Key>& keys, float time, float& blend) {
    // Finds the first key later than `time`. With keys at 0, 1 and 3 and a time of 2 that is the
    // third, so the index is 1 and the blend (2 - 1) / (3 - 1) = 0.5.
    auto next = std::upper_bound(keys.begin(), keys.end(), time,
                                 [](float t, const Key& key) { return t < key.time; });
    blend = 0;
    // Before the first key, that key's value holds.
    if (next == keys.begin()) return 0;
    const size_t i = static_cast<size_t>(next - keys.begin()) - 1;
    // The last key has no successor, so its blend stays 0 and its value holds from there on.
    if (i + 1 < keys.size() && keys[i + 1].time > keys[i].time)
        blend = (time - keys[i].time) / (keys[i + 1].time - keys[i].time);
    return i;
}

} // namespace

Vector3 AnimationClip::Sample(const std::vector<VectorKey>& keys, float time) {
    // An empty scale list gives 0 as well, not 1, so callers have to skip channels without keys.
    if (keys.empty()) return Vector3(0);
    float blend = 0;
    const size_t i = Segment(keys, time, blend);
    // The blend is above 0 only when a next key exists, so this return also guards the `i + 1`
    // below.
    if (blend <= 0) return keys[i].value;
    return keys[i].value + (keys[i + 1].value - keys[i].value) * blend;
}

Quaternion AnimationClip::Sample(const std::vector<RotationKey>& keys, float time) {
    if (keys.empty()) return Quat::Identity;
    float blend = 0;
    const size_t i = Segment(keys, time, blend);
    if (blend <= 0) return keys[i].value;
    return Quat::Slerp(keys[i].value, keys[i + 1].value, blend);
}

} // namespace engine
