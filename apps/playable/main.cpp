// The playable advertisement: loads the playable scene and runs it in a window, offscreen (for
// screenshots) or headless on the virtual clock, optionally recording or replaying the input.
// The command line is the game's (GameOptions); the flags that concern only the full game
// (--bot, --catalogue, --no-network) are refused.
#include "GameOptions.h"
#include "PlayableSetup.h"

#include "engine/app/CommandLine.h"
#include "engine/app/HeadlessDriver.h"
#include "engine/app/OffscreenDriver.h"
#include "engine/app/Recorder.h"
#include "engine/app/Replayer.h"
#include "engine/app/WindowedDriver.h"
#include "engine/audio/AudioEngine.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Paths.h"
#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/render/Input.h"
#include "engine/render/Screen.h"
#include "sdk/PlayableRuntime.h"
#include "slash/playable/LunaUtils.h"
#include "slash/playable/PlayableLevel.h"
#include "slash/playable/PlayableMainSystem.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace {

// Used by a headless run with neither --frames nor --replay; at the default 60 frames a second it
// is 10 seconds of game time.
constexpr int64_t DEFAULT_HEADLESS_FRAMES = 600;

// The defaults in this text are typed by hand: 600 repeats DEFAULT_HEADLESS_FRAMES and 120 repeats
// the floor in main's offscreen branch, so change them together.
void PrintUsage() {
    std::printf(
        "usage: chainslash-playable [flags]\n"
        "  --headless             run without a window on the virtual clock and print a summary\n"
        "  --frames N             frames to run (default: headless 600, offscreen 120, window: no limit)\n"
        "  --fps HZ               frame rate of the virtual clock (1 to 1000, default 60)\n"
        "  --screenshot PATH      render offscreen (no window) and write a PNG after the last frame\n"
        "  --screenshot-frame L   write the screenshot after each frame of L instead (10,20,30 or 40-100:5)\n"
        "  --resolution WxH       offscreen image size (default 540x960)\n"
        "  --fullscreen           open the window full screen\n"
        "  --seed N               seed of the engine's random numbers (default 1)\n"
        "  --record FILE          record every pointer event, checksums and outcomes to FILE\n"
        "  --replay FILE          replay FILE headless and report the first frame that differs\n"
        "  --data-dir DIR         folder of the log file\n"
        "  --assets DIR           asset folder (default: found next to the executable)\n"
        "The store page the call to action opens is CHAINSLASH_STORE_URL when set.\n");
}

// A variable that is set but empty counts as no display. This reads the environment alone, so a
// window may still fail to open after it returns true; main handles that case separately.
bool HasDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

// Returns the exit code so that main can refuse and leave in one statement. Code 2 means a bad
// command line or an unusable recording; failures after that point give 1.
int Refuse(const std::string& error) {
    std::fprintf(stderr, "chainslash-playable: %s\n", error.c_str());
    return 2;
}

// Level starts and completions, read off the root between frames.
struct PlayWatch {
    int starts = 0;
    // Stays -1 until a level has been seen.
    int lastIndex = -1;
    engine::Handle<PlayableLevel> lastLevel;

    // Returns true when a new level began since the last look.
    bool Look() {
        PlayableMainSystem* root = PlayableMainSystem::Singleton();
        PlayableLevel* level = root ? root->CurrentLevel() : nullptr;
        // Compares the level object and not its index, so a fresh object at the same index counts
        // as another start. A moment without a level changes nothing: the same level seen again
        // afterwards is not counted twice.
        if (!level || level == lastLevel.Get()) return false;
        lastLevel = level;
        lastIndex = root->CurrentLevelIndex();
        starts += 1;
        return true;
    }
};

// Replayed pointer events go to the engine's raw input, which the playable reads.
void FeedInput(const engine::PointerEvent& e) {
    // The position goes first, so a press or release takes effect where the event happened. Other
    // kinds of event just move the pointer.
    engine::Input::SetMousePosition(e.position);
    if (e.kind == engine::PointerAction::Down) engine::Input::SetMouseButton(0, true);
    if (e.kind == engine::PointerAction::Up) engine::Input::SetMouseButton(0, false);
}

} // namespace

int main(int argc, char** argv) {
    std::string error;
    const std::optional<GameOptions> parsed = ParseGameOptions(engine::CommandLine(argc, argv), error);
    if (!parsed) return Refuse(error + " (--help lists the flags)");
    const GameOptions& opt = *parsed;
    if (opt.help) {
        PrintUsage();
        return 0;
    }
    if (opt.bot) return Refuse("--bot plays the full game; the playable has no bot");
    if (!opt.catalogue.empty()) return Refuse("--catalogue: the playable plays its own two levels");
    if (opt.noNetwork) return Refuse("--no-network: the playable makes no network calls");
    // Must come before the log is opened below, since the log's path is built from this folder.
    if (!opt.dataDir.empty()) engine::Paths::SetUserDataDir(opt.dataDir);
    if (!opt.assets.empty() && !engine::Paths::SetAssetsDir(opt.assets))
        return Refuse("--assets: " + opt.assets + " is not a folder");

    std::optional<engine::Recording> replay;
    if (!opt.replay.empty()) {
        replay = engine::Recording::Load(opt.replay, error);
        if (!replay) return Refuse(error);
        if (replay->header.catalogue != PLAYABLE_RECORDING_TAG)
            return Refuse(opt.replay + " is a recording of the full game, not of the playable");
    }
    engine::Log::OpenFile(engine::Paths::UserDataDir() + "playable-log.txt");

    const bool offscreen = !opt.screenshot.empty();
    // --screenshot wins over the other modes, so with --replay it replays offscreen. Otherwise
    // --headless, a replay or a missing display each choose the headless driver, and the window is
    // what remains.
    const bool headless = !offscreen && (opt.headless || replay || !HasDisplay());
    // A recording's own rate and seed override the flags, because its checksums compare only under
    // the same steps and random numbers. A recording made at 30 replays at 30 even with --fps 60.
    const double fps = replay ? replay->header.frameRate : opt.fps.value_or(60.0);
    const int seed = replay ? static_cast<int>(replay->header.seed) : opt.seed.value_or(1);

    engine::Application::SetHeadless(headless || offscreen);
    engine::AudioConfig audio;
    // The playable is silent: no device is opened at all.
    audio.headless = true;
    engine::AudioEngine::Configure(audio);
    // Seeded before the scene is built, so random draws made while it is being instantiated repeat
    // as well.
    engine::Random::InitState(seed);
    engine::Time::Reset();
    PreparePlayable();

    engine::Scene scene("Playable");
    if (!BuildPlayable(scene)) {
        std::fprintf(stderr, "chainslash-playable: could not build %s (see the log)\n", PLAYABLE_SCENE);
        return 1;
    }

    std::unique_ptr<engine::Recorder> recorder;
    if (!opt.record.empty()) {
        engine::RecordingHeader header;
        // Seed and rate are what a later replay reads back from the header, and the tag is what
        // lets this program accept the file.
        header.seed = seed;
        header.buildVersion = engine::Application::version();
        header.frameRate = fps;
        header.catalogue = PLAYABLE_RECORDING_TAG;
        recorder = std::make_unique<engine::Recorder>(header);
    }
    std::unique_ptr<engine::Replayer> replayer;
    if (replay) {
        replayer = std::make_unique<engine::Replayer>(*replay);
        replayer->inject = FeedInput;
    }

    int64_t currentFrame = 0;
    int storeCalls = 0;
    if (const char* url = std::getenv("CHAINSLASH_STORE_URL")) sdk::PlayableRuntime::SetStoreUrl(url);
    // The handler holds main's locals by reference, including the recorder and replayer, so they
    // have to outlive the frame loop. It reports the frame number last set by beforeFrame.
    sdk::PlayableRuntime::SetUrlHandler([&](const std::string& url) {
        storeCalls += 1;
        std::printf("playable: store page %s opened at frame %lld\n", url.c_str(),
                    static_cast<long long>(currentFrame));
        // Recorder and replayer get the same outcome text at the same frame; a different name in
        // one of them would make a faithful replay look different.
        if (recorder) recorder->AddOutcome(currentFrame, "store-opened");
        if (replayer) replayer->AddOutcome(currentFrame, "store-opened");
    });

    PlayWatch watch;
    // Shared by all three drivers. The order matters: old input edges are cleared before the
    // replayer injects this frame's events, or a replayed press would be wiped before the scene
    // saw it.
    auto beforeFrame = [&](int64_t frame) {
        currentFrame = frame;
        // The headless driver has no device to clear the input edges of the last frame.
        if (headless) engine::Input::BeginFrame();
        // A level that begins during frame 10 is noticed here before frame 11, in recording and
        // replay alike, so the frame numbers agree.
        if (watch.Look()) {
            const std::string detail = std::to_string(watch.lastIndex);
            if (recorder) recorder->AddOutcome(frame, "level-started", detail);
            if (replayer) replayer->AddOutcome(frame, "level-started", detail);
        }
        if (recorder) recorder->OnFrameStart(frame, scene);
        if (replayer) replayer->OnFrameStart(frame, scene);
    };

    // Failures found after the run are gathered here instead of returning at once, so the
    // recording is still saved and the summaries are still printed.
    int exitCode = 0;
    int64_t framesRun = 0;
    const auto started = std::chrono::steady_clock::now();
    if (offscreen) {
        engine::OffscreenOptions options;
        options.width = opt.width;
        options.height = opt.height;
        options.frameRate = fps;
        options.screenshotPath = opt.screenshot;
        options.screenshotFrames = opt.screenshotFrames;
        engine::OffscreenDriver driver(scene, options);
        if (!driver.Open()) {
            std::fprintf(stderr, "chainslash-playable: cannot render a %dx%d image offscreen (see the log)\n",
                         opt.width, opt.height);
            return 1;
        }
        driver.beforeFrame = beforeFrame;
        // A replay's length comes first, then --frames, then enough frames to reach the last
        // listed screenshot. Frames count from 0, hence the + 1: a list ending in 200 runs 201
        // frames, one ending in 30 runs the minimum of 120. The list is taken to be in ascending
        // order.
        const int64_t frames =
            replayer ? replayer->FrameCount()
            : opt.frames
                ? *opt.frames
                : std::max<int64_t>(120, opt.screenshotFrames.empty() ? 0 : opt.screenshotFrames.back() + 1);
        framesRun = driver.Run(frames);
        // Without a list, one image is expected after the last frame. A run too short for its list
        // fails here: --frames 25 with 10,20,30 leaves the third image unwritten.
        const size_t wanted = opt.screenshotFrames.empty() ? 1 : opt.screenshotFrames.size();
        if (driver.ScreenshotsFailed() > 0 || size_t(driver.ScreenshotsWritten()) < wanted) {
            std::fprintf(stderr, "chainslash-playable: wrote %d of %zu screenshot(s) to %s (see the log)\n",
                         driver.ScreenshotsWritten(), wanted, opt.screenshot.c_str());
            exitCode = 1;
        }
    } else if (headless) {
        // The recorded screen, so positions mean the same as when they were recorded.
        if (replay && !replay->events.empty())
            engine::Screen::SetWindowSize(replay->events.front().screenWidth,
                                          replay->events.front().screenHeight);
        else if (engine::Screen::width() <= 0)
            engine::Screen::SetWindowSize(opt.width, opt.height);
        engine::HeadlessDriver driver(scene, fps);
        driver.beforeFrame = beforeFrame;
        const int64_t frames =
            replayer ? replayer->FrameCount() : opt.frames.value_or(DEFAULT_HEADLESS_FRAMES);
        // A quit request can end the run early, so framesRun, not frames, is used from here on.
        framesRun = driver.Run(frames, [] { return engine::Application::quitRequested(); });
    } else {
        engine::WindowOptions options;
        options.fullScreen = opt.fullscreen;
        // While recording, the window steps by the rate stored in the header, for example 1/60 s,
        // so a headless replay can take the same steps.
        if (recorder) options.fixedFrameDelta = 1.0 / fps;
        engine::WindowedDriver driver(scene, options);
        if (!driver.Open()) {
            std::fprintf(stderr, "chainslash-playable: no window could be opened; run with --headless\n");
            return 1;
        }
        driver.beforeFrame = beforeFrame;
        // Without --frames, -1 means no limit.
        framesRun = driver.Run(opt.frames.value_or(-1));
    }
    // Includes the time taken to open the driver, as the clock starts before the mode is chosen.
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    if (recorder) {
        // Finish takes the number of frames really run and the scene's final state, so it comes
        // before Save and before the quit message below.
        recorder->Finish(framesRun, scene);
        if (!recorder->Save(opt.record, error)) {
            std::fprintf(stderr, "chainslash-playable: %s\n", error.c_str());
            exitCode = 1;
        }
    }
    if (replayer) {
        replayer->Finish(framesRun, scene);
        std::printf("%s\n", replayer->Summary().c_str());
        // A replay that differs fails the process, so a script can rely on the exit code without
        // reading the summary.
        if (!replayer->Matched()) exitCode = 1;
    }
    if (headless) {
        const PlayableMainSystem* root = PlayableMainSystem::Singleton();
        // Game time is frames divided by rate: 600 frames at 60 give 10.00 s, however quickly they
        // ran.
        std::printf("chainslash-playable headless: %lld frames, %.2f s of game time in %.3f s of wall time\n",
                    static_cast<long long>(framesRun), double(framesRun) / fps, wall);
        std::printf("  levels started: %d, level index now %d, seconds played %.2f\n", watch.starts,
                    root ? root->CurrentLevelIndex() : -1, root ? root->TimeCount() : 0.0f);
        std::printf("  store calls: %d, game ended: %s\n", storeCalls,
                    LunaUtils::IsGameEnded() ? "yes" : "no");
        // A scene can build and run without a level ever starting; this turns such an empty run
        // into a failure.
        if (watch.starts == 0) {
            std::fprintf(stderr, "chainslash-playable: no level started (see the log)\n");
            exitCode = 1;
        }
    }
    // Sent after the summaries, which still read the main system and its level index. The early
    // returns above skip it.
    scene.SendApplicationQuit();
    return exitCode;
}
