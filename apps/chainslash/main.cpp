// The game: loads the game scene and runs it in a window, offscreen (for screenshots) or
// headless on the virtual clock, optionally recording or replaying the player's input.
#include "Bot.h"
#include "Catalogue.h"
#include "GameSetup.h"
#include "RunReport.h"

#include "engine/app/CommandLine.h"
#include "engine/app/HeadlessDriver.h"
#include "engine/app/OffscreenDriver.h"
#include "engine/app/Recorder.h"
#include "engine/app/Replayer.h"
#include "engine/app/WindowedDriver.h"
#include "engine/audio/AudioEngine.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Paths.h"
#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "engine/core/Settings.h"
#include "engine/core/Time.h"
#include "engine/render/Screen.h"
#include "engine/ui/EventSystem.h"
#include "framework/MainSystem.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace {

const std::vector<std::string> KNOWN_FLAGS = {
    "headless",   "frames", "fps",    "data-dir", "assets",     "help",      "screenshot", "screenshot-frame",
    "resolution", "seed",   "record", "replay",   "fullscreen", "catalogue", "bot"};

void PrintUsage() {
    std::printf(
        "usage: chainslash [flags]\n"
        "  --headless             run without a window on the virtual clock and print a summary\n"
        "  --frames N             frames to run headless or offscreen (default 1800; window: no limit)\n"
        "  --fps HZ               frame rate of the virtual clock (default 60)\n"
        "  --screenshot PATH      render offscreen (no window) and write a PNG after the last frame\n"
        "  --screenshot-frame N   write the screenshot at frame N instead\n"
        "  --resolution WxH       offscreen image size (default 540x960)\n"
        "  --fullscreen           open the window full screen\n"
        "  --seed N               seed of the engine's random numbers (default 1)\n"
        "  --record FILE          record every pointer event, checksums and outcomes to FILE\n"
        "  --replay FILE          replay FILE headless and report the first frame that differs\n"
        "  --catalogue NAME       play the level catalogue NAME (V13_1, V14_1, V14_2) instead of the drawn "
        "one\n"
        "  --bot                  play every level of the catalogue once by aimed drags, then exit\n"
        "                         (status 1 when a level is not completed within 60 s of game time)\n"
        "  --data-dir DIR         user data folder (stored settings, log)\n"
        "  --assets DIR           asset folder (default: found next to the executable)\n");
}

bool HasDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

void PrintSummary(const RunReport& report, int64_t frames, double wall) {
    std::printf(
        "chainslash headless: %lld frames, %.2f s of game time in %.3f s of wall time (%.0fx real time)\n",
        static_cast<long long>(frames), engine::Time::unscaledTime(), wall,
        wall > 0 ? engine::Time::unscaledTime() / wall : 0.0);
    std::printf("  levels started: %d, completed: %zu\n", report.starts, report.completions.size());
    for (const auto& c : report.completions)
        std::printf("  level %d completed at frame %lld after %.2f s\n", c.levelIndex,
                    static_cast<long long>(c.frame), c.levelSeconds);
    if (auto* main = Corvane::MainSystem::Singleton())
        std::printf("  level index now %d (saved %d)\n", main->CurrentLevelIndex(),
                    engine::Settings::GetInt(Corvane::MainSystem::LEVEL_INDEX_KEY, 0));
}

} // namespace

int main(int argc, char** argv) {
    engine::CommandLine args(argc, argv);
    if (args.Has("help")) {
        PrintUsage();
        return 0;
    }
    if (auto unknown = args.Unknown(KNOWN_FLAGS); !unknown.empty()) {
        std::fprintf(stderr, "chainslash: unknown flag --%s\n", unknown.front().c_str());
        PrintUsage();
        return 2;
    }
    if (auto dir = args.Value("data-dir")) engine::Paths::SetUserDataDir(*dir);
    if (auto dir = args.Value("assets")) engine::Paths::SetAssetsDir(*dir);
    engine::Log::OpenFile(engine::Paths::UserDataDir() + "log.txt");

    std::optional<engine::Recording> replay;
    if (auto path = args.Value("replay")) {
        std::string error;
        replay = engine::Recording::Load(*path, error);
        if (!replay) {
            std::fprintf(stderr, "chainslash: %s\n", error.c_str());
            return 2;
        }
    }
    // A recording does not carry the stored progress it started from, so recorded and replayed
    // sessions start from none: their settings live in a fresh folder of their own, which also
    // keeps them from overwriting the player's progress.
    struct SessionDir {
        std::string path;
        ~SessionDir() {
            std::error_code ec;
            if (!path.empty()) std::filesystem::remove_all(path, ec);
        }
    } session;
    if (replay || args.Has("record")) {
        std::string pattern = (std::filesystem::temp_directory_path() / "chainslash-session-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            std::fprintf(stderr, "chainslash: cannot create a session folder in %s\n",
                         std::filesystem::temp_directory_path().c_str());
            return 1;
        }
        session.path = pattern;
        engine::Paths::SetUserDataDir(session.path);
        engine::Settings::Reset();
    }
    const bool offscreen = args.Has("screenshot");
    const bool headless = args.Has("headless") || replay || (!offscreen && !HasDisplay());
    const double fps = replay ? replay->header.frameRate : args.Double("fps", 60.0);
    const int seed = replay ? static_cast<int>(replay->header.seed) : args.Int("seed", 1);

    engine::Application::SetHeadless(headless || offscreen);
    engine::AudioConfig audio;
    audio.headless = headless || offscreen;
    engine::AudioEngine::Configure(audio);
    engine::Random::InitState(seed);
    engine::Time::Reset();
    PrepareGame();

    engine::Scene scene("Game");
    RunReport* report = BuildGame(scene);
    if (!report) {
        std::fprintf(stderr, "chainslash: could not build the game scene %s (see the log)\n", GAME_SCENE);
        return 1;
    }
    engine::Handle<RunReport> reportHandle(report);

    // Another build may simulate differently; the replay still runs and reports what differs.
    if (replay && replay->header.buildVersion != engine::Application::version())
        std::fprintf(stderr, "chainslash: %s was recorded with build %s, this is build %s\n",
                     args.Value("replay")->c_str(), replay->header.buildVersion.c_str(),
                     engine::Application::version().c_str());
    // A replay plays the catalogue it was recorded with.
    std::string catalogueName = args.Value("catalogue").value_or("");
    if (replay && !replay->header.catalogue.empty()) catalogueName = replay->header.catalogue;
    if (!catalogueName.empty()) {
        std::string error;
        auto catalogue = LoadCatalogue(catalogueName, error);
        if (!catalogue) {
            std::fprintf(stderr, "chainslash: %s\n", error.c_str());
            return 2;
        }
        UseCatalogue(*report, catalogue);
    }
    const bool useBot = args.Has("bot") && !replay;
    if (args.Has("bot") && replay) std::fprintf(stderr, "chainslash: --bot is ignored while replaying\n");

    std::unique_ptr<engine::Recorder> recorder;
    if (args.Has("record")) {
        engine::RecordingHeader header;
        header.seed = seed;
        header.buildVersion = engine::Application::version();
        header.frameRate = fps;
        header.catalogue = catalogueName;
        recorder = std::make_unique<engine::Recorder>(header);
    }
    std::unique_ptr<engine::Replayer> replayer;
    if (replay) replayer = std::make_unique<engine::Replayer>(*replay);
    report->onCompletion = [&](const RunReport::Completion& c) {
        std::string detail = std::to_string(c.levelIndex);
        if (recorder) recorder->AddOutcome(c.frame, "level-completed", detail);
        if (replayer) replayer->AddOutcome(c.frame, "level-completed", detail);
    };
    std::unique_ptr<LevelBot> bot;
    if (useBot) {
        LevelBot::Options options;
        options.seed = static_cast<uint32_t>(seed);
        bot = std::make_unique<LevelBot>(options);
        auto feedEvents = bot->feed;
        // The bot's samples are the session's input, so a recording keeps them as they are fed.
        bot->feed = [&, feedEvents](int64_t frame, int id, const engine::Vector2& pixel,
                                    engine::PointerAction action) {
            feedEvents(frame, id, pixel, action);
            if (recorder) {
                engine::PointerEvent e;
                e.frame = frame;
                e.pointerId = id;
                e.kind = action;
                e.position = pixel;
                e.screenWidth = std::max(engine::Screen::width(), 1);
                e.screenHeight = std::max(engine::Screen::height(), 1);
                recorder->AddPointerEvent(e);
            }
        };
        if (std::getenv("CHAINSLASH_BOT_TRACE"))
            bot->trace = [](const std::string& line) { std::fprintf(stderr, "bot: %s\n", line.c_str()); };
        bot->onLevelFinished = [](const LevelBot::LevelResult& r) {
            if (r.completed)
                std::printf("bot: level %d completed in %.2f s of game time with %d slashes (%s)\n",
                            r.levelIndex, r.seconds, r.slashes, r.strokes.c_str());
            else
                std::printf(
                    "bot: level %d FAILED: not completed after %.2f s of game time and %d slashes (%s)\n",
                    r.levelIndex, r.seconds, r.slashes, r.strokes.c_str());
            std::fflush(stdout);
        };
    }
    auto beforeFrame = [&](int64_t frame) {
        if (RunReport* r = reportHandle.Get()) r->frame = frame;
        if (recorder) recorder->OnFrameStart(frame, scene);
        if (replayer) replayer->OnFrameStart(frame, scene);
        if (bot) {
            bot->OnFrameStart(frame);
            if (bot->Done()) engine::Application::Quit(bot->Failed() ? 1 : 0);
        }
    };

    int exitCode = 0;
    int64_t framesRun = 0;
    auto started = std::chrono::steady_clock::now();
    if (offscreen) {
        engine::OffscreenDriver driver(scene, engine::OffscreenOptions::FromCommandLine(args));
        driver.Open();
        driver.beforeFrame = beforeFrame;
        framesRun = driver.Run(args.Int("frames", 120));
    } else if (headless) {
        engine::HeadlessDriver driver(scene, fps);
        driver.beforeFrame = beforeFrame;
        // The bot stops by itself; the limit only guards against a game that never loads a level.
        const int64_t defaultFrames = bot ? static_cast<int64_t>(fps * 60 * 60) : 1800;
        int64_t frames =
            replayer ? replayer->FrameCount() : args.Int("frames", static_cast<int>(defaultFrames));
        framesRun = driver.Run(frames, [] { return engine::Application::quitRequested(); });
    } else {
        engine::WindowOptions options;
        options.fullScreen = args.Has("fullscreen");
        if (recorder) options.fixedFrameDelta = 1.0 / fps;
        engine::WindowedDriver driver(scene, options);
        if (!driver.Open()) {
            std::fprintf(stderr, "chainslash: no window could be opened; run with --headless\n");
            return 1;
        }
        driver.beforeFrame = beforeFrame;
        framesRun = driver.Run(args.Has("frames") ? args.Int("frames", -1) : -1);
    }
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    if (recorder) {
        recorder->Finish(framesRun, scene);
        std::string error;
        if (!recorder->Save(*args.Value("record"), error)) {
            std::fprintf(stderr, "chainslash: %s\n", error.c_str());
            exitCode = 1;
        }
    }
    if (bot) {
        int completed = 0;
        for (const auto& r : bot->Results()) completed += r.completed ? 1 : 0;
        std::printf("bot: %d level(s) completed%s\n", completed,
                    bot->Failed()  ? ", a level failed"
                    : !bot->Done() ? ", stopped before every level was completed"
                                   : "");
        if (!bot->Done() || bot->Failed()) exitCode = 1;
    }
    if (replayer) {
        replayer->Finish(framesRun, scene);
        std::printf("%s\n", replayer->Summary().c_str());
        if (!replayer->Matched()) exitCode = 1;
    }
    if (headless && reportHandle) PrintSummary(*reportHandle, framesRun, wall);
    engine::Settings::Save();
    scene.SendApplicationQuit();
    return exitCode;
}
