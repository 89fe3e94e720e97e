/*
 * Turns timeline JSON into a TimelineAsset, checking values as it reads them. Load finds and
 * parses the file and hands the result to FromJson, which runs Parse on a new asset. The helpers
 * throw a TimelineError carrying the place in the document, and FromJson turns it into a null
 * result and a message, so callers never get a half-filled asset. While reading, Parse tracks the
 * latest clip end, alpha key and cue, which becomes the duration when the file gives none.
 */
#include "engine/anim/TimelineAsset.h"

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

// The pointer is a slash-separated position such as /tracks/2/clips/0, put in front of the message
// so the faulty item can be found in the file.
struct TimelineError : std::runtime_error {
    TimelineError(const std::string& pointer, const std::string& what)
        : std::runtime_error(pointer + ": " + what) {}
};

// The fallback covers only an absent key. One that is present with another type, null included, is
// an error even when the key is optional.
double Number(const json& owner, const char* key, const std::string& pointer, double fallback,
              bool required) {
    auto it = owner.find(key);
    if (it == owner.end()) {
        if (required) throw TimelineError(pointer, std::string("missing \"") + key + "\"");
        return fallback;
    }
    if (!it->is_number() || !std::isfinite(it->get<double>()))
        throw TimelineError(pointer + "/" + key, "expected a finite number");
    return it->get<double>();
}

std::string String(const json& owner, const char* key, const std::string& pointer, bool required) {
    auto it = owner.find(key);
    if (it == owner.end()) {
        if (required) throw TimelineError(pointer, std::string("missing \"") + key + "\"");
        return {};
    }
    if (!it->is_string()) throw TimelineError(pointer + "/" + key, "expected a string");
    return it->get<std::string>();
}

// Returns a reference to avoid copying the array, so an absent key needs a static empty one to
// refer to. It reads as a list with no items.
const json& Array(const json& owner, const char* key, const std::string& pointer) {
    static const json empty = json::array();
    auto it = owner.find(key);
    if (it == owner.end()) return empty;
    if (!it->is_array()) throw TimelineError(pointer + "/" + key, "expected an array");
    return *it;
}

TrackType ParseType(const std::string& text, const std::string& pointer) {
    if (text == "activation") return TrackType::Activation;
    if (text == "animation") return TrackType::Animation;
    if (text == "alpha") return TrackType::Alpha;
    if (text == "audio") return TrackType::Audio;
    throw TimelineError(pointer, "unknown track type \"" + text + "\" (activation, animation, alpha, audio)");
}

// An embedded clipData object takes precedence over a clip path, which is then not read. With
// neither, the missing "clip" key is reported. A clip that cannot be loaded fails the whole
// timeline.
std::shared_ptr<const AnimationClip> ClipOf(const json& item, const std::string& at,
                                            const std::string& source) {
    if (auto inline_ = item.find("clipData"); inline_ != item.end()) {
        std::string error;
        auto clip = AnimationClip::FromJson(*inline_, source + at + "/clipData", &error);
        if (!clip) throw TimelineError(at + "/clipData", error);
        return clip;
    }
    const std::string path = String(item, "clip", at, true);
    auto clip = AnimationClip::Load(path);
    if (!clip) throw TimelineError(at + "/clip", "animation clip \"" + path + "\" not found");
    return clip;
}

void Parse(const json& root, TimelineAsset& asset, const std::string& source) {
    if (!root.is_object()) throw TimelineError("", "expected an object");
    double end = 0;
    const json& tracks = Array(root, "tracks", "");
    for (size_t i = 0; i < tracks.size(); ++i) {
        const std::string at = "/tracks/" + std::to_string(i);
        const json& t = tracks[i];
        if (!t.is_object()) throw TimelineError(at, "expected an object");
        TimelineTrack track;
        track.type = ParseType(String(t, "type", at, true), at + "/type");
        track.name = String(t, "name", at, false);
        track.target = String(t, "target", at, false);
        // More lenient than the other fields: a value that is not a boolean counts as not muted
        // instead of raising an error.
        if (auto m = t.find("muted"); m != t.end()) track.muted = m->is_boolean() && m->get<bool>();
        const json& clips = Array(t, "clips", at);
        for (size_t c = 0; c < clips.size(); ++c) {
            const std::string cat = at + "/clips/" + std::to_string(c);
            if (!clips[c].is_object()) throw TimelineError(cat, "expected an object");
            TimelineClip clip;
            clip.start = Number(clips[c], "start", cat, 0, false);
            // Clip data, clipIn and speed are read for animation tracks only; on other tracks
            // these keys are ignored and the duration becomes required.
            if (track.type == TrackType::Animation) {
                clip.clip = ClipOf(clips[c], cat, source);
                clip.clipIn = Number(clips[c], "clipIn", cat, 0, false);
                clip.speed = static_cast<float>(Number(clips[c], "speed", cat, 1, false));
            }
            // An omitted duration is the time needed to play the whole clip: a length of 2 at
            // speed 2 gives 1, and at speed -0.5 gives 4. The lower bound keeps a speed of 0 from
            // dividing by zero and yields a very long clip instead.
            const double fallback =
                clip.clip ? clip.clip->Length() / std::max(1e-6, std::abs(double(clip.speed))) : 0;
            clip.duration = Number(clips[c], "duration", cat, fallback, !clip.clip);
            if (clip.start < 0 || clip.duration < 0)
                throw TimelineError(cat, "start and duration must not be negative");
            end = std::max(end, clip.start + clip.duration);
            track.clips.push_back(std::move(clip));
        }
        // Keys and cues are read whatever the track's type, so even those the type does not use
        // are checked and can lengthen the timeline.
        const json& keys = Array(t, "keys", at);
        std::vector<Keyframe> alphaKeys;
        for (size_t k = 0; k < keys.size(); ++k) {
            const std::string kat = at + "/keys/" + std::to_string(k);
            if (!keys[k].is_array() || keys[k].size() != 2 || !keys[k][0].is_number() ||
                !keys[k][1].is_number())
                throw TimelineError(kat, "expected [time, alpha]");
            alphaKeys.emplace_back(keys[k][0].get<float>(), keys[k][1].get<float>());
            end = std::max(end, keys[k][0].get<double>());
        }
        // Straight lines between alpha keys.
        for (size_t k = 0; k + 1 < alphaKeys.size(); ++k) {
            const float dt = alphaKeys[k + 1].time - alphaKeys[k].time;
            // Times must strictly increase, since the slope divides by their difference. They are
            // compared as floats, so two keys that differ only beyond float precision are rejected
            // too.
            if (dt <= 0)
                throw TimelineError(at + "/keys/" + std::to_string(k + 1), "key times must increase");
            // Giving both ends of a segment its own slope makes the curve straight there. Keys [0,
            // 0] and [0.5, 1] give a slope of 2. An inner key ends up with different tangents on
            // its two sides, which forms the corner.
            const float slope = (alphaKeys[k + 1].value - alphaKeys[k].value) / dt;
            alphaKeys[k].outTangent = slope;
            alphaKeys[k + 1].inTangent = slope;
        }
        track.alpha = AnimationCurve(std::move(alphaKeys));
        const json& cues = Array(t, "cues", at);
        for (size_t c = 0; c < cues.size(); ++c) {
            const std::string cat = at + "/cues/" + std::to_string(c);
            if (!cues[c].is_object()) throw TimelineError(cat, "expected an object");
            TimelineCue cue{Number(cues[c], "time", cat, 0, false), String(cues[c], "clip", cat, true)};
            end = std::max(end, cue.time);
            track.cues.push_back(std::move(cue));
        }
        asset.tracks.push_back(std::move(track));
    }
    // A clip from 1 lasting 2, a last key at 4 and a cue at 3.5 give a duration of 4. An explicit
    // duration replaces that and may be shorter than the content.
    asset.duration = Number(root, "duration", "", end, false);
    if (asset.duration < 0) throw TimelineError("/duration", "must not be negative");
}

} // namespace

std::shared_ptr<TimelineAsset> TimelineAsset::FromJson(const json& json, const std::string& source,
                                                       std::string* error) {
    auto asset = std::make_shared<TimelineAsset>();
    // Only TimelineError is turned into a null result; other exceptions pass on to the caller. The
    // error pointer may be null when the message is not wanted.
    try {
        Parse(json, *asset, source);
    } catch (const TimelineError& e) {
        if (error) *error = source + ": " + e.what();
        return nullptr;
    }
    return asset;
}

std::shared_ptr<TimelineAsset> TimelineAsset::Load(const std::string& resourcePath) {
    std::string file = Paths::AssetsDir() + resourcePath;
    // Any other extension is treated as part of the name: "intro" becomes "intro.json" and
    // "intro.v2" becomes "intro.v2.json".
    if (std::filesystem::path(resourcePath).extension() != ".json") file += ".json";
    std::error_code ec;
    // The error_code overload reports file system failures without throwing, so an unreadable path
    // counts as missing and returns null with no log entry.
    if (!std::filesystem::is_regular_file(file, ec)) return nullptr;
    std::ifstream in(file);
    // With exceptions turned off, the parser signals bad input through a discarded value, which
    // must be tested before the result is used.
    json parsed = json::parse(in, nullptr, false);
    if (parsed.is_discarded()) {
        Log::Error("Timeline " + file + ": not valid JSON");
        return nullptr;
    }
    std::string error;
    auto asset = FromJson(parsed, file, &error);
    if (!asset) Log::Error("Timeline " + error);
    return asset;
}

} // namespace engine
