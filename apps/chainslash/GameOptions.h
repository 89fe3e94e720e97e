// The game's command line, read strictly: every value is checked for form and range, and flags
// that contradict each other are refused, so a mistyped run stops at start with a message
// naming the flag instead of quietly running with a default.
#pragma once

#include "engine/app/CommandLine.h"
#include "engine/app/Recording.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct GameOptions {
    // What a session may run is what a recording may hold.
    static constexpr int64_t MAX_FRAMES = engine::Recording::MAX_FRAMES;
    static constexpr double MIN_FPS = 1.0;
    static constexpr double MAX_FPS = engine::Recording::MAX_FRAME_RATE;
    // The largest offscreen image: per side, and in all (one frame's targets stay within memory).
    static constexpr int MAX_IMAGE_SIDE = 16384;
    static constexpr int64_t MAX_IMAGE_PIXELS = int64_t(8192) * 8192;
    // Frames one --screenshot-frame list may name.
    static constexpr size_t MAX_SCREENSHOTS = 10'000;

    bool help = false;
    bool headless = false;
    bool fullscreen = false;
    bool bot = false;
    // Empty when not given: the mode decides.
    std::optional<int64_t> frames;
    std::optional<double> fps;
    std::optional<int> seed;
    std::string screenshot;
    // Sorted, without repeats.
    std::vector<int64_t> screenshotFrames;
    int width = 540;
    int height = 960;
    std::string record;
    std::string replay;
    std::string catalogue;
    // The device is offline: every advertisement load fails.
    bool noNetwork = false;
    // Reload levels, prefabs and materials when their files are saved; always on in a window that
    // does not record.
    bool hotReload = false;
    std::string dataDir;
    std::string assets;
};

// Null with `error` (naming the flag) when a flag is unknown, lacks its value, has a value of the
// wrong form or out of range, or contradicts another.
std::optional<GameOptions> ParseGameOptions(const engine::CommandLine& args, std::string& error);

// "10,20,30", "40-100:5" (every 5th frame from 40 to 100) or a mix; null with `error` otherwise.
std::optional<std::vector<int64_t>> ParseFrameList(const std::string& text, std::string& error);
