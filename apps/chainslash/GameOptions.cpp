/*
 * Turns the split command line into GameOptions in four stages: each flag is checked against a
 * table, plain values are copied, numbers and frame lists are parsed with range checks, and
 * contradicting combinations are refused. The first problem ends the parse with its message in
 * `error`, so a caller gets either complete options or none. The later stages rely on the first:
 * once it has passed, a flag that takes a value has a non-empty one, and an empty string in the
 * options means the flag was not given.
 */
#include "GameOptions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// `takesValue` works both ways: when true a missing or empty value is refused, and when false a
// value that is present is refused.
struct FlagInfo {
    const char* name;
    bool takesValue;
};

// A flag needs a row here as well as code in ParseGameOptions that reads it; without the row it is
// refused as unknown before it is read.
const FlagInfo FLAGS[] = {
    {"headless", false},   {"frames", true},    {"fps", true},        {"data-dir", true},
    {"assets", true},      {"help", false},     {"screenshot", true}, {"screenshot-frame", true},
    {"resolution", true},  {"seed", true},      {"record", true},     {"replay", true},
    {"fullscreen", false}, {"catalogue", true}, {"bot", false},       {"no-network", false},
    {"hot-reload", false},
};

const FlagInfo* Find(const std::string& name) {
    for (const FlagInfo& f : FLAGS)
        if (name == f.name) return &f;
    return nullptr;
}

// Values are echoed in messages; a pasted megabyte is not.
std::string Quote(const std::string& value) {
    constexpr size_t MAX_ECHO = 60;
    if (value.size() <= MAX_ECHO) return "\"" + value + "\"";
    return "\"" + value.substr(0, MAX_ECHO) + "...\" (" + std::to_string(value.size()) + " characters)";
}

// The whole text must be consumed, so "12x" fails although 12 was read, and a number too large for
// int64_t fails through `ec`. A leading '-' is accepted, but spaces and '+' are not. `out` may
// have been written even when the result is false.
bool WholeNumber(std::string_view text, int64_t& out) {
    if (text.empty()) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

bool Fail(std::string& error, const std::string& message) {
    error = message;
    return false;
}

// Both bounds are inclusive. Callers use `out` only after a true result, since it can hold an
// out-of-range number otherwise.
bool ReadWhole(const std::string& flag, const std::string& value, int64_t min, int64_t max, int64_t& out,
               std::string& error) {
    if (!WholeNumber(value, out) || out < min || out > max)
        return Fail(error, "--" + flag + ": expected a whole number from " + std::to_string(min) + " to " +
                               std::to_string(max) + ", got " + Quote(value));
    return true;
}

} // namespace

std::optional<std::vector<int64_t>> ParseFrameList(const std::string& text, std::string& error) {
    std::vector<int64_t> frames;
    // Returning std::nullopt lets each check below set the message and leave in one statement.
    auto bad = [&](const std::string& why) {
        error = "--screenshot-frame: " + why + " in " + Quote(text) +
                " (expected frames such as 10,20,30 or a range with a step such as 40-100:5)";
        return std::nullopt;
    };
    if (text.empty()) return bad("no frame");
    size_t start = 0;
    // The test is <= so that a trailing comma is noticed: for "10," the second pass starts at 3,
    // the text's size, and finds an empty item, which is refused as not a frame.
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        const std::string_view item(text.data() + start, comma - start);
        start = comma + 1;
        int64_t first = 0, last = 0, step = 1;
        // For "40-100:5" the colon splits off the step, the span is "40-100", the dash is at 2,
        // and the result is first 40, last 100, step 5. With no colon, substr takes the whole
        // item.
        const size_t colon = item.find(':');
        const std::string_view span = item.substr(0, colon);
        // A leading '-' would be a sign, which no frame has; the range dash comes after a digit.
        const size_t dash = span.find('-', 1);
        if (!WholeNumber(span.substr(0, dash), first))
            return bad("\"" + std::string(item) + "\" is not a frame");
        last = first;
        if (dash != std::string_view::npos && !WholeNumber(span.substr(dash + 1), last))
            return bad("\"" + std::string(item) + "\" is not a range");
        // A step makes sense only with a range, so "40:5" is refused, as is a step below 1, with
        // which the loop further down would not advance.
        if (colon != std::string_view::npos &&
            (dash == std::string_view::npos || !WholeNumber(item.substr(colon + 1), step) || step < 1))
            return bad("\"" + std::string(item) + "\" has no valid step");
        if (first < 0 || last > GameOptions::MAX_FRAMES || last < first)
            return bad("\"" + std::string(item) + "\" is out of range (0 to " +
                       std::to_string(GameOptions::MAX_FRAMES) + ", first before last)");
        // The end is included only when the step lands on it: "0-10:4" gives 0, 4 and 8. The limit
        // is tested before each push, so a huge range stops there instead of filling memory.
        // Repeated frames count towards it, as they are removed later.
        for (int64_t f = first; f <= last; f += step) {
            if (frames.size() >= GameOptions::MAX_SCREENSHOTS)
                return bad("more than " + std::to_string(GameOptions::MAX_SCREENSHOTS) + " frames");
            frames.push_back(f);
        }
        if (comma == text.size()) break;
    }
    // std::unique drops only neighbouring repeats, so the sort must come first. It also makes
    // back() the highest frame, which the checks against the session length depend on.
    std::sort(frames.begin(), frames.end());
    frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
    return frames;
}

std::optional<GameOptions> ParseGameOptions(const engine::CommandLine& args, std::string& error) {
    GameOptions o;
    if (!args.Positional().empty()) {
        error = "unexpected argument " + Quote(args.Positional().front()) + " (flags start with --)";
        return std::nullopt;
    }
    std::vector<std::string> seen;
    for (const auto& flag : args.Flags()) {
        const FlagInfo* info = Find(flag.name);
        if (!info) {
            error = "unknown flag --" + flag.name;
            return std::nullopt;
        }
        // Refusing an empty value here is what lets the later checks read an empty string as "not
        // given".
        if (info->takesValue && (!flag.value || flag.value->empty())) {
            error = "--" + flag.name + " needs a value";
            return std::nullopt;
        }
        if (!info->takesValue && flag.value) {
            error = "--" + flag.name + " takes no value, got " + Quote(*flag.value);
            return std::nullopt;
        }
        // Only the last value would count, so an earlier bad or different one would pass unnoticed.
        if (std::find(seen.begin(), seen.end(), flag.name) != seen.end()) {
            error = "--" + flag.name + " is given more than once";
            return std::nullopt;
        }
        seen.push_back(flag.name);
    }
    o.help = args.Has("help");
    o.headless = args.Has("headless");
    o.fullscreen = args.Has("fullscreen");
    o.bot = args.Has("bot");
    o.noNetwork = args.Has("no-network");
    o.hotReload = args.Has("hot-reload");
    o.screenshot = args.String("screenshot");
    o.record = args.String("record");
    o.replay = args.String("replay");
    o.catalogue = args.String("catalogue");
    o.dataDir = args.String("data-dir");
    o.assets = args.String("assets");

    int64_t whole = 0;
    if (auto v = args.Value("frames")) {
        if (!ReadWhole("frames", *v, 1, GameOptions::MAX_FRAMES, whole, error)) return std::nullopt;
        o.frames = whole;
    }
    if (auto v = args.Value("seed")) {
        // The bounds are those of int, so the cast below loses nothing.
        if (!ReadWhole("seed", *v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), whole,
                       error))
            return std::nullopt;
        o.seed = static_cast<int>(whole);
    }
    if (auto v = args.Value("fps")) {
        // strtod stops at the first character it cannot use, so `end` tells whether anything was
        // read and whether text is left over: "60fps" is refused. The finite test is needed
        // because strtod also reads "nan", which would pass both range comparisons.
        char* end = nullptr;
        const double fps = std::strtod(v->c_str(), &end);
        if (end == v->c_str() || *end != '\0' || !std::isfinite(fps) || fps < GameOptions::MIN_FPS ||
            fps > GameOptions::MAX_FPS) {
            error = "--fps: expected a frame rate from 1 to 1000, got " + Quote(*v);
            return std::nullopt;
        }
        o.fps = fps;
    }
    if (auto v = args.Value("resolution")) {
        const size_t x = v->find('x');
        int64_t w = 0, h = 0;
        const std::string side = std::to_string(GameOptions::MAX_IMAGE_SIDE);
        // The npos test comes first, so x + 1 is not computed from a missing separator. In
        // "640x480x2" the second part is "480x2", which is not a number.
        if (x == std::string::npos || !WholeNumber(std::string_view(*v).substr(0, x), w) ||
            !WholeNumber(std::string_view(*v).substr(x + 1), h) || w < 1 || h < 1 ||
            w > GameOptions::MAX_IMAGE_SIDE || h > GameOptions::MAX_IMAGE_SIDE) {
            error = "--resolution: expected WIDTHxHEIGHT, each from 1 to " + side + ", got " + Quote(*v);
            return std::nullopt;
        }
        // Each side may pass alone while the image is too big: 16384x4096 is exactly the limit of
        // 67108864 pixels, and 16384x8192 is twice that. The product is computed in int64_t.
        if (w * h > GameOptions::MAX_IMAGE_PIXELS) {
            error = "--resolution: " + *v + " is " + std::to_string(w * h) + " pixels, more than the " +
                    std::to_string(GameOptions::MAX_IMAGE_PIXELS) + " an image may have";
            return std::nullopt;
        }
        o.width = static_cast<int>(w);
        o.height = static_cast<int>(h);
    }
    if (auto v = args.Value("screenshot-frame")) {
        auto frames = ParseFrameList(*v, error);
        if (!frames) return std::nullopt;
        o.screenshotFrames = std::move(*frames);
    }

    // Flags that cannot go together.
    auto refuse = [&](const std::string& message) {
        error = message;
        return std::nullopt;
    };
    const bool hasReplay = !o.replay.empty();
    if (hasReplay && !o.record.empty()) return refuse("--record cannot be used with --replay");
    if (hasReplay && o.bot) return refuse("--bot cannot be used with --replay: the recording is the input");
    // A recording replays only against the data it was made with.
    if (o.hotReload && (hasReplay || !o.record.empty()))
        return refuse(std::string("--hot-reload cannot be used with ") +
                      (hasReplay ? "--replay" : "--record") +
                      ": a replay needs the data the session was recorded with");
    if (hasReplay && o.frames)
        return refuse("--frames cannot be used with --replay: a replay runs the whole recording");
    // `fps` and `seed` are tested for presence, not value, so --seed 0 counts as given.
    if (hasReplay && (o.fps || o.seed || !o.catalogue.empty()))
        return refuse(std::string("--") +
                      (o.fps    ? "fps"
                       : o.seed ? "seed"
                                : "catalogue") +
                      " cannot be used with --replay: the recording sets it");
    if (o.screenshot.empty() && args.Has("screenshot-frame"))
        return refuse("--screenshot-frame needs --screenshot");
    // The size has defaults, so only the arguments tell whether the flag was used.
    if (o.screenshot.empty() && args.Has("resolution")) return refuse("--resolution needs --screenshot");
    if (!o.screenshot.empty() && o.headless)
        return refuse("--screenshot renders offscreen and cannot be used with --headless");
    if (o.fullscreen && (o.headless || !o.screenshot.empty() || hasReplay))
        return refuse(
            "--fullscreen needs a window and cannot be used with --headless, --screenshot or --replay");
    // Frame numbers start at 0: --frames 100 runs 0 to 99, so a screenshot of frame 100 is
    // refused.
    if (o.frames && !o.screenshotFrames.empty() && o.screenshotFrames.back() >= *o.frames)
        return refuse("--screenshot-frame " + std::to_string(o.screenshotFrames.back()) +
                      " is past the last frame of --frames " + std::to_string(*o.frames) +
                      " (frames count from 0)");
    return o;
}
