// The game: loads the game scene and runs it in a window, offscreen (for screenshots) or
// headless on the virtual clock, optionally recording or replaying the player's input.
#include "Bot.h"
#include "Catalogue.h"
#include "GameOptions.h"
#include "GameSetup.h"
#include "HotReloadHook.h"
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
#include "sdk/NetworkReachability.h"
#include "services/SystemService.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>

namespace {

// Limits and defaults are typed out in this text, so a change to them in GameOptions or main must
// be repeated here. The pixel limit is 8192 x 8192.
void PrintUsage() {
    std::printf(
        "usage: chainslash [flags]\n"
        "  --headless             run without a window on the virtual clock and print a summary; without\n"
        "                         --frames the game plays itself (the bot through the catalogue)\n"
        "  --frames N             frames to run (1 to 10000000; default: headless, the bot's session;\n"
        "                         offscreen 120; window: no limit)\n"
        "  --fps HZ               frame rate of the virtual clock (1 to 1000, default 60)\n"
        "  --screenshot PATH      render offscreen (no window) and write a PNG after the last frame\n"
        "  --screenshot-frame L   write the screenshot after each frame of L instead: 10,20,30 or a\n"
        "                         range with a step, 40-100:5; several frames add the frame number\n"
        "                         to each file name (shot.png -> shot-40.png)\n"
        "  --resolution WxH       offscreen image size (default 540x960; each side at most 16384,\n"
        "                         at most 67108864 pixels)\n"
        "  --fullscreen           open the window full screen\n"
        "  --seed N               seed of the engine's random numbers (default 1)\n"
        "  --record FILE          record every pointer event, checksums and outcomes to FILE\n"
        "  --replay FILE          replay FILE headless and report the first frame that differs\n"
        "  --catalogue NAME       play the level catalogue NAME (V13_1, V14_1, V14_2) instead of the drawn "
        "one\n"
        "  --bot                  play every level of the catalogue once by aimed drags, then exit\n"
        "                         (status 1 when a level is not completed within 60 s of game time)\n"
        "  --no-network           run as an offline device: advertisements never load\n"
        "  --hot-reload           reload saved levels, prefabs and materials (always on in a window\n"
        "                         that does not record)\n"
        "  --data-dir DIR         user data folder (stored settings, log)\n"
        "  --assets DIR           asset folder (default: found next to the executable)\n");
}

// A variable that is set but empty counts as no display. Only the environment is examined, so
// opening the window can still fail later.
bool HasDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

// A file the run writes at its end: refused at start when it could not be written then.
bool CheckOutputFile(const char* flag, const std::string& path, std::string& error) {
    std::error_code ec;
    // The error-code overload answers false for a path that does not exist yet, the normal case
    // for a new output file, and does not throw.
    if (std::filesystem::is_directory(path, ec)) {
        error = std::string("--") + flag + ": " + path + " is a folder";
        return false;
    }
    // A bare name such as shot.png has an empty parent path, which stands for the current folder.
    std::string folder = std::filesystem::path(path).parent_path().string();
    std::string why;
    if (!engine::Paths::CanWriteIn(folder.empty() ? "." : folder, &why)) {
        error = std::string("--") + flag + ": cannot write " + path + ": " + why;
        return false;
    }
    return true;
}

void PrintSummary(const RunReport& report, int64_t frames, double fps, double wall, bool saved) {
    // Game time comes from the frame count, not from a clock: 600 frames at 60 per second are 10 s
    // however long they took to run.
    const double gameSeconds = double(frames) / fps;
    std::printf(
        "chainslash headless: %lld frames, %.2f s of game time in %.3f s of wall time (%.0fx real time)\n",
        static_cast<long long>(frames), gameSeconds, wall, wall > 0 ? gameSeconds / wall : 0.0);
    std::printf("  levels started: %d, completed: %zu\n", report.starts, report.completions.size());
    for (const auto& c : report.completions)
        std::printf("  level %d completed at frame %lld after %.2f s\n", c.levelIndex,
                    static_cast<long long>(c.frame), c.levelSeconds);
    if (auto* main = Corvane::MainSystem::Singleton()) {
        if (saved)
            std::printf("  level index now %d (saved %d)\n", main->CurrentLevelIndex(),
                        engine::Settings::GetInt(Corvane::MainSystem::LEVEL_INDEX_KEY, 0));
        else
            std::printf("  level index now %d (not saved)\n", main->CurrentLevelIndex());
    }
}

// Status 2 marks a request that is turned down, while main returns 1 when set-up or the session
// itself fails.
int Refuse(const std::string& error) {
    std::fprintf(stderr, "chainslash: %s\n", error.c_str());
    return 2;
}

} // namespace

// Runs one session from start to exit. The options, output paths and recording are checked first;
// then the data folder is chosen and locked, and the game is built. Helpers for hot reload,
// recording, replay and the bot are created as needed and hooked into one callback that the chosen
// driver runs before each frame. After the run the recording is saved, results are printed and the
// exit status is settled. The order matters: random numbers and time are set before the scene
// exists, and the data folder before anything is stored in it.
int main(int argc, char** argv) {
    std::string error;
    const std::optional<GameOptions> parsed = ParseGameOptions(engine::CommandLine(argc, argv), error);
    if (!parsed) {
        std::fprintf(stderr, "chainslash: %s (--help lists the flags)\n", error.c_str());
        return 2;
    }
    const GameOptions& opt = *parsed;
    if (opt.help) {
        PrintUsage();
        return 0;
    }
    if (!opt.dataDir.empty()) engine::Paths::SetUserDataDir(opt.dataDir);
    if (opt.noNetwork) sdk::NetworkReachability::SetReachable(false);
    if (!opt.assets.empty() && !engine::Paths::SetAssetsDir(opt.assets))
        return Refuse("--assets: " + opt.assets + " is not a folder");
    // Checked before the session, so that a long run does not end with nowhere to write its
    // result.
    if (!opt.record.empty() && !CheckOutputFile("record", opt.record, error)) return Refuse(error);
    if (!opt.screenshot.empty() && !CheckOutputFile("screenshot", opt.screenshot, error))
        return Refuse(error);

    std::optional<engine::Recording> replay;
    if (!opt.replay.empty()) {
        replay = engine::Recording::Load(opt.replay, error);
        if (!replay) return Refuse(error);
        // The seed in the file can be wider than the int the engine is seeded with. Refusing it
        // here keeps the cast further down exact.
        if (replay->header.seed < std::numeric_limits<int>::min() ||
            replay->header.seed > std::numeric_limits<int>::max())
            return Refuse(opt.replay + ": seed " + std::to_string(replay->header.seed) +
                          " is beyond what this build seeds its random numbers with");
        // The option parser cannot make this check, because the length is known only once the
        // recording is loaded. A recording of 100 frames ends at frame 99.
        if (!opt.screenshotFrames.empty() && opt.screenshotFrames.back() >= replay->frames)
            return Refuse("--screenshot-frame " + std::to_string(opt.screenshotFrames.back()) +
                          " is past the recording's last frame " + std::to_string(replay->frames - 1));
    }
    const bool recording = !opt.record.empty();
    // A recording does not carry the stored progress it started from, so recorded and replayed
    // sessions start from none: their settings live in a fresh folder of their own, which also
    // keeps them from overwriting the player's progress.
    struct SessionDir {
        // Empty until a folder has been created, and then removed on whichever return ends main.
        // The object is declared before the scene and the drivers, so it is destroyed after them
        // and the folder outlives their use of it.
        std::string path;
        ~SessionDir() {
            std::error_code ec;
            if (!path.empty()) std::filesystem::remove_all(path, ec);
        }
    } session;
    if (replay || recording) {
        // mkdtemp replaces the XXXXXX in place, which is why it gets the string's own buffer;
        // afterwards `pattern` holds the real path. The session takes the path only on success, so
        // its destructor does not act on a folder that was not made.
        std::string pattern = (std::filesystem::temp_directory_path() / "chainslash-session-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            std::fprintf(stderr, "chainslash: cannot create a session folder in %s\n",
                         std::filesystem::temp_directory_path().c_str());
            return 1;
        }
        session.path = pattern;
        // This takes the place of a folder given with --data-dir, and must come before the lock
        // below so that the lock covers the folder actually used.
        engine::Paths::SetUserDataDir(session.path);
        engine::Settings::Reset();
        // An installation that drew no A/B groups, so every test plays its default case: a recording
        // and its replay must play the same groups, and a fresh folder would draw its own.
        engine::Settings::SetString(Pelkin::HyperCasual::SystemService::SAVE_DATA_KEY,
                                    R"({"testGroupAssigned":true})");
    }
    // One process per data folder: two would save over each other's progress.
    bool storing = true;
    // A folder in use by another process ends the run. One that cannot be locked does not: the
    // game goes on, and `storing` makes an ordinary headless run finish with status 1.
    switch (engine::Paths::LockUserDataDir(&error)) {
    case engine::Paths::DataDirLock::Held:
        break;
    case engine::Paths::DataDirLock::InUse:
        std::fprintf(stderr, "chainslash: %s; close it first or pass another --data-dir\n", error.c_str());
        return 1;
    case engine::Paths::DataDirLock::Unavailable:
        storing = false;
        std::fprintf(stderr, "chainslash: progress is not being stored: %s\n", error.c_str());
        break;
    }
    // Opened only after the lock, so a second process that is turned away does not touch the log
    // of the first.
    engine::Log::OpenFile(engine::Paths::UserDataDir() + "log.txt");

    // A screenshot decides the mode first, so --replay with --screenshot renders offscreen.
    // Otherwise the run is headless when asked for, when replaying or when there is no display,
    // and opens a window in the remaining case. The two flags cannot both be true.
    const bool offscreen = !opt.screenshot.empty();
    const bool headless = !offscreen && (opt.headless || replay || !HasDisplay());
    // A replay takes its rate and seed from the recording. The option parser refuses --fps and
    // --seed beside --replay, so nothing the player gave is ignored here.
    const double fps = replay ? replay->header.frameRate : opt.fps.value_or(60.0);
    const int seed = replay ? static_cast<int>(replay->header.seed) : opt.seed.value_or(1);

    // Offscreen runs count as headless for the application and the audio, although they do render
    // images.
    engine::Application::SetHeadless(headless || offscreen);
    engine::AudioConfig audio;
    audio.headless = headless || offscreen;
    engine::AudioEngine::Configure(audio);
    // Seeding and resetting the clock come before the game is built, so anything drawn or timed
    // during the build starts from the same state in each session with the same seed.
    engine::Random::InitState(seed);
    engine::Time::Reset();
    PrepareGame();

    engine::Scene scene("Game");
    RunReport* report = BuildGame(scene);
    if (!report) {
        std::fprintf(stderr, "chainslash: could not build the game scene %s (see the log)\n", GAME_SCENE);
        return 1;
    }
    // The report is owned by an object in the scene, so code that runs during and after the
    // session asks the handle whether it still exists.
    engine::Handle<RunReport> reportHandle(report);

    // Another build may simulate differently; the replay still runs and reports what differs.
    if (replay && replay->header.buildVersion != engine::Application::version())
        std::fprintf(stderr, "chainslash: %s was recorded with build %s, this is build %s\n",
                     opt.replay.c_str(), replay->header.buildVersion.c_str(),
                     engine::Application::version().c_str());
    // A replay plays the catalogue it was recorded with.
    std::string catalogueName = replay ? replay->header.catalogue : opt.catalogue;
    // An empty name leaves the level-table draw in charge, for a replay as much as for a normal
    // run. A named catalogue can be applied only now, because UseCatalogue changes objects that
    // BuildGame made.
    if (!catalogueName.empty()) {
        auto catalogue = LoadCatalogue(catalogueName, error);
        if (!catalogue) return Refuse(error);
        UseCatalogue(*report, catalogue);
    }
    // Headless with no length given, the game plays itself so a run without a display shows
    // the levels being played; --frames alone keeps an idle session.
    const bool useBot = opt.bot || (headless && !replay && !opt.frames);

    // A window is where level makers edit; a recorded or replayed session must keep its data.
    std::unique_ptr<HotReloadHook> hotReload;
    // The flag turns hot reload on in headless and offscreen runs too; the parser has already
    // refused it together with recording or replaying.
    if (opt.hotReload || (!headless && !offscreen && !recording && !replay)) {
        hotReload = std::make_unique<HotReloadHook>();
        if (!hotReload->Start(scene, error)) {
            // Failing to start is fatal only when hot reload was asked for. When it is on by
            // default, the session goes on without it.
            if (opt.hotReload) return Refuse("--hot-reload: " + error);
            engine::Log::Warning("hot reload is off: " + error);
            hotReload.reset();
        }
    }

    std::unique_ptr<engine::Recorder> recorder;
    if (recording) {
        // The header stores the values in effect, defaults included, and a replay reads its seed,
        // rate and catalogue back from here. Anything else that changes how a session plays out
        // would have to be carried in the same way.
        engine::RecordingHeader header;
        header.seed = seed;
        header.buildVersion = engine::Application::version();
        header.frameRate = fps;
        header.catalogue = catalogueName;
        recorder = std::make_unique<engine::Recorder>(header);
    }
    std::unique_ptr<engine::Replayer> replayer;
    if (replay) replayer = std::make_unique<engine::Replayer>(*replay);
    // Recorder and replayer get the same outcome in the same form, so a completion during a replay
    // can be compared with the recorded one. The option parser refuses both flags together, so at
    // most one of them exists.
    report->onCompletion = [&](const RunReport::Completion& c) {
        std::string detail = std::to_string(c.levelIndex);
        if (recorder) recorder->AddOutcome(c.frame, "level-completed", detail);
        if (replayer) replayer->AddOutcome(c.frame, "level-completed", detail);
    };
    std::unique_ptr<LevelBot> bot;
    // The bot is seeded from the session's seed, so --seed varies its play as well.
    if (useBot) {
        LevelBot::Options options;
        options.seed = static_cast<uint32_t>(seed);
        bot = std::make_unique<LevelBot>(options);
        // Copies the original function before it is replaced, since the wrapper would otherwise
        // call itself. The copy is captured by value because this local ends with the block, while
        // the wrapper is called during the run.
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
                // The size is stored at no less than 1 x 1, so a recorded event does not carry a
                // zero width or height.
                e.screenWidth = std::max(engine::Screen::width(), 1);
                e.screenHeight = std::max(engine::Screen::height(), 1);
                recorder->AddPointerEvent(e);
            }
        };
        // Setting the variable is enough, whatever its value, even an empty one.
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
            // Flushed per level, so progress appears at once when the output goes to a pipe or
            // file.
            std::fflush(stdout);
        };
        if (!opt.bot)
            std::printf("chainslash: no display, so the game plays itself (--frames N runs idle)\n");
    }
    // Runs before each frame in every mode, and the order counts. The report gets the frame number
    // first, so a completion in this frame is stored under it. Recorder and replayer start the
    // frame before the bot feeds its samples, so those reach a recorder that already knows the
    // frame. Everything is captured by reference, which holds because these locals live until main
    // returns.
    auto beforeFrame = [&](int64_t frame) {
        if (RunReport* r = reportHandle.Get()) r->frame = frame;
        if (recorder) recorder->OnFrameStart(frame, scene);
        if (replayer) replayer->OnFrameStart(frame, scene);
        if (hotReload) hotReload->OnFrameStart();
        if (bot) {
            // The bot is the only input: the idle mouse over a window would replace its pointer
            // when the event system reads the devices after the bot's samples.
            if (engine::EventSystem* events = engine::EventSystem::current()) events->readDeviceInput = false;
            bot->OnFrameStart(frame);
            // Quit asks the driver to stop. The status main returns is worked out again from the
            // bot's results after the run.
            if (bot->Done()) engine::Application::Quit(bot->Failed() ? 1 : 0);
        }
    };

    int exitCode = 0;
    int64_t framesRun = 0;
    // The bot stops by itself; the limit only guards against a game that never loads a level.
    const int64_t botFrames = static_cast<int64_t>(fps * 60 * 60);
    // The clock starts after the game is built, so the wall time covers opening the driver and
    // running it, not loading.
    auto started = std::chrono::steady_clock::now();
    if (offscreen) {
        engine::OffscreenOptions options;
        options.width = opt.width;
        options.height = opt.height;
        options.frameRate = fps;
        options.screenshotPath = opt.screenshot;
        options.screenshotFrames = opt.screenshotFrames;
        engine::OffscreenDriver driver(scene, options);
        if (!driver.Open()) {
            std::fprintf(stderr, "chainslash: cannot render a %dx%d image offscreen (see the log)\n",
                         opt.width, opt.height);
            return 1;
        }
        driver.beforeFrame = beforeFrame;
        // Without a length, the run reaches the last image asked for.
        const int64_t frames =
            replayer     ? replayer->FrameCount()
            : opt.frames ? *opt.frames
            : bot
                ? botFrames
                : std::max<int64_t>(120, opt.screenshotFrames.empty() ? 0 : opt.screenshotFrames.back() + 1);
        // The length comes from the recording, then --frames, then the bot's limit of one hour of
        // game time (216000 frames at 60 per second). With none of these it is at least 120
        // frames, and more if an image needs it: --screenshot-frame 200 gives 201 frames, because
        // counting starts at 0.
        framesRun = driver.Run(frames);
        // With no frame list one image is expected, the one after the last frame; otherwise one
        // per listed frame. A failed write or a run that ends too early gives status 1.
        const size_t wanted = opt.screenshotFrames.empty() ? 1 : opt.screenshotFrames.size();
        if (driver.ScreenshotsFailed() > 0 || size_t(driver.ScreenshotsWritten()) < wanted) {
            std::fprintf(stderr, "chainslash: wrote %d of %zu screenshot(s) to %s (see the log)\n",
                         driver.ScreenshotsWritten(), wanted, opt.screenshot.c_str());
            exitCode = 1;
        }
    } else if (headless) {
        engine::HeadlessDriver driver(scene, fps);
        driver.beforeFrame = beforeFrame;
        const int64_t frames = replayer ? replayer->FrameCount() : opt.frames ? *opt.frames : botFrames;
        // The quit test lets the bot end the run before the limit. The limit is used only with a
        // bot, since a headless run with neither a recording nor --frames always has one.
        framesRun = driver.Run(frames, [] { return engine::Application::quitRequested(); });
    } else {
        engine::WindowOptions options;
        options.fullScreen = opt.fullscreen;
        // A recorded window session advances by a fixed step per frame, 1/60 s at the default
        // rate, because the replay runs at the rate in the header. With real frame times the two
        // would drift apart.
        if (recorder) options.fixedFrameDelta = 1.0 / fps;
        engine::WindowedDriver driver(scene, options);
        // Reached when a display variable is set but no window can be made.
        if (!driver.Open()) {
            std::fprintf(stderr, "chainslash: no window could be opened; run with --headless\n");
            return 1;
        }
        driver.beforeFrame = beforeFrame;
        // -1 stands for no frame limit.
        framesRun = driver.Run(opt.frames.value_or(-1));
    }
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    if (recorder) {
        // Finishing takes the number of frames actually run, which can be below the limit, and
        // must happen while the scene still exists. A recording that cannot be saved makes the run
        // fail.
        recorder->Finish(framesRun, scene);
        if (!recorder->Save(opt.record, error)) {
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
        // Stopping early counts as failure too, for instance when --frames runs out before the bot
        // has played the whole catalogue.
        if (!bot->Done() || bot->Failed()) exitCode = 1;
    }
    if (replayer) {
        // Closes the comparison before asking for the result. Any mismatch gives status 1, so a
        // script can use a replay as a test.
        replayer->Finish(framesRun, scene);
        std::printf("%s\n", replayer->Summary().c_str());
        if (!replayer->Matched()) exitCode = 1;
    }
    // True only when this final save works and no earlier one in the session failed.
    const bool saved = engine::Settings::Save() && engine::Settings::FailedSaves() == 0;
    if (headless && reportHandle) {
        PrintSummary(*reportHandle, framesRun, fps, wall, saved);
        std::fflush(stdout);
        // A headless run can go through all its frames without loading a level, so the count of
        // starts is what shows that the game really ran.
        if (reportHandle->starts == 0) {
            std::fprintf(stderr,
                         "chainslash: no level started: the first level could not be loaded (see the log)\n");
            exitCode = 1;
        }
        // A session in a folder of its own keeps no progress by design.
        if (session.path.empty() && (!saved || !storing)) {
            std::fprintf(stderr, "chainslash: progress was not stored: %d save(s) failed (see the log)\n",
                         engine::Settings::FailedSaves());
            exitCode = 1;
        }
    }
    // Sent last, after the recording, the settings and the summary are finished, so what the game
    // does on quitting does not alter them.
    scene.SendApplicationQuit();
    return exitCode;
}
