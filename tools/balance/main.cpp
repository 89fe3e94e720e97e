// chainslash-balance: runs the level bot over every level of each catalogue for seeds 1..N in
// parallel game processes, with a progress bar, and writes a Markdown table and an SVG chart per
// catalogue (see README.md beside this file).
#include "BalanceReport.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// POSIX leaves this declaration to the program. Passing it to posix_spawn hands the games this
// process's environment.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// The three paths have no defaults here; main fills them in before it reads the flags, so a flag
// overrides them.
struct Options {
    std::vector<std::string> catalogues;
    int seeds = 10;
    // The machine is shared with builds; more is a flag away.
    int jobs = 4;
    std::string game;
    std::string assets;
    std::string out;
};

void PrintUsage() {
    std::printf(
        "usage: chainslash-balance [--catalogue NAME]... [--seeds N] [--jobs J] [--game PATH] [--assets "
        "DIR]\n"
        "                          [--out DIR]\n"
        "  --catalogue NAME  a catalogue to play (repeatable; default: every one in the assets folder)\n"
        "  --seeds N         seeds 1..N for each catalogue (1 to 1000, default 10)\n"
        "  --jobs J          games run at once (1 to 64, default 4)\n"
        "  --game PATH       the game executable (default: the build's apps/chainslash)\n"
        "  --assets DIR      the asset folder (default: the source tree's assets/)\n"
        "  --out DIR         where <catalogue>.md and <catalogue>.svg go (default: docs/balance/)\n"
        "exit status: 0 when every level was completed for every seed, 1 when not, 2 on a bad flag\n");
}

// Accepts a whole decimal number and nothing after it, and leaves out untouched on failure. The
// range check runs on the long value, so the cast to int cannot lose digits.
bool ParseInt(const char* text, int low, int high, int& out) {
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it, so an older error would otherwise make
    // a good number fail.
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno || end == text || *end || value < low || value > high) return false;
    out = static_cast<int>(value);
    return true;
}

// The catalogue's level paths; empty with `error` when it cannot be read.
std::vector<std::string> ReadCatalogue(const std::string& assets, const std::string& name,
                                       std::string& error) {
    // The name is a bare file stem: "Main" is read from Levels/Catalogues/Main.json under the
    // asset folder.
    const fs::path file = fs::path(assets) / "Levels/Catalogues" / (name + ".json");
    std::ifstream in(file);
    if (!in) return error = file.string() + ": cannot be read", std::vector<std::string>{};
    const nlohmann::json document = nlohmann::json::parse(in, nullptr, false);
    const auto fields = document.is_object() ? document.find("fields") : document.end();
    const auto list =
        fields != document.end() && fields->is_object() ? fields->find("leveList") : fields->end();
    std::vector<std::string> levels;
    if (fields != document.end() && list != fields->end() && list->is_array())
        for (const auto& entry : *list)
            if (entry.is_string()) levels.push_back(entry.get<std::string>());
    // Sets the message that main prints before it exits with status 2, so an empty list does not
    // reach the game loop.
    if (levels.empty()) error = file.string() + ": lists no levels";
    return levels;
}

// One game, for one catalogue and one seed. It waits with just those two set; Spawn fills in the
// process, the pipe and the data folder, and the main loop then gathers the output.
struct Job {
    std::string catalogue;
    int seed = 0;
    pid_t pid = -1;
    // Read end of the pipe that carries the game's standard output; the main loop closes it at end
    // of file.
    int output = -1;
    std::string dataDir;
    // Everything the game has printed so far, kept whole because a line may arrive in pieces.
    std::string text;
    // Level lines already added to the progress bar, so each read adds just the new ones.
    int levelsSeen = 0;
};

// Starts one game with its own data folder, so parallel games do not write to the same files. On
// success the caller has to close job.output, collect the process and remove the folder; on
// failure error says which step went wrong.
bool Spawn(const Options& o, Job& job, std::string& error) {
    // mkdtemp overwrites the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/chainslash-balance-XXXXXX";
    if (!mkdtemp(pattern)) return error = std::string("mkdtemp: ") + std::strerror(errno), false;
    job.dataDir = pattern;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return error = std::string("pipe: ") + std::strerror(errno), false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child performs these actions in the order they are added. The pipe must be copied to
    // standard output before its original descriptors are closed.
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
    // The game's log goes to its own file in the data folder; the terminal keeps the progress bar.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (job.dataDir + "/stderr.txt").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const std::string seed = std::to_string(job.seed);
    std::vector<std::string> args = {o.game,        "--headless", "--bot", "--catalogue",
                                     job.catalogue, "--seed",     seed,    "--data-dir",
                                     job.dataDir,   "--assets",   o.assets};
    // The pointers refer to the strings in args, which must stay alive and unchanged until
    // posix_spawn returns. The list has to end with a null pointer.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Takes the path as it stands, without a search through PATH, and returns its error code
    // directly, so the message below uses rc and not errno.
    const int rc = posix_spawn(&job.pid, o.game.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its write end, whether or not the start worked. While it stayed
    // open, reading would not report end of file and the game would look as if it were still
    // running.
    close(pipeEnds[1]);
    if (rc != 0) {
        close(pipeEnds[0]);
        return error = o.game + ": " + std::strerror(rc), false;
    }
    job.output = pipeEnds[0];
    return true;
}

// Redraws one line by returning to its start. With 30 of 120 levels done, 10 of the 40 cells are
// filled and 25% is shown. A total of zero counts as finished.
void DrawProgress(int levelsDone, int levelsTotal, int runsDone, int runsTotal, bool terminal) {
    if (!terminal) return;
    const int width = 40;
    const int filled = levelsTotal > 0 ? width * levelsDone / levelsTotal : width;
    std::fprintf(stderr, "\r[%s%s] %3d%%  %d/%d levels, %d/%d games", std::string(filled, '#').c_str(),
                 std::string(width - filled, '-').c_str(),
                 levelsTotal > 0 ? 100 * levelsDone / levelsTotal : 100, levelsDone, levelsTotal, runsDone,
                 runsTotal);
    std::fflush(stderr);
}

// Returns the last line that is not empty, or an empty string when the file cannot be opened.
std::string LastLine(const std::string& file) {
    std::ifstream in(file);
    std::string line, last;
    while (std::getline(in, line))
        if (!line.empty()) last = line;
    return last;
}

} // namespace

// Everything that can be checked up front (flags, game, catalogues, output folder) is checked
// before the first game starts, and a problem there exits with 2. One loop then runs the games,
// and the reports are written after the last one has ended.
int main(int argc, char** argv) {
    Options o;
    const fs::path self = fs::weakly_canonical(fs::path(argv[0]));
    // The default game sits in the same build tree: a tool in /b/tools/balance looks for
    // /b/apps/chainslash.
    o.game = (self.parent_path() / "../../apps/chainslash").lexically_normal().string();
    // The macro must expand to a string literal, since it is joined to the next literal at compile
    // time.
    o.assets = CHAINSLASH_SOURCE_DIR "/assets";
    o.out = CHAINSLASH_SOURCE_DIR "/docs/balance";
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (flag == "--help") {
            PrintUsage();
            return 0;
        }
        // Checked before the value is looked for, so a mistyped last flag is reported as unknown
        // and not as lacking a value.
        const bool takesValue = flag == "--catalogue" || flag == "--seeds" || flag == "--jobs" ||
                                flag == "--game" || flag == "--assets" || flag == "--out";
        if (!takesValue) {
            std::fprintf(stderr, "chainslash-balance: unknown flag %s (--help lists the flags)\n",
                         flag.c_str());
            return 2;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "chainslash-balance: %s needs a value\n", flag.c_str());
            return 2;
        }
        const char* value = argv[++i];
        // The branches for --seeds and --jobs are entered when ParseInt fails. When it succeeds it
        // has already stored the number, and the remaining comparisons simply do not match.
        if (flag == "--catalogue") {
            o.catalogues.push_back(value);
        } else if (flag == "--seeds" && !ParseInt(value, 1, 1000, o.seeds)) {
            std::fprintf(stderr, "chainslash-balance: --seeds takes a whole number from 1 to 1000, not %s\n",
                         value);
            return 2;
        } else if (flag == "--jobs" && !ParseInt(value, 1, 64, o.jobs)) {
            std::fprintf(stderr, "chainslash-balance: --jobs takes a whole number from 1 to 64, not %s\n",
                         value);
            return 2;
        } else if (flag == "--game") {
            o.game = value;
        } else if (flag == "--assets") {
            o.assets = value;
        } else if (flag == "--out") {
            o.out = value;
        }
    }
    // Tested once here, so a wrong path gives one message instead of a failure for each seed.
    if (access(o.game.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "chainslash-balance: %s is not an executable (--game PATH)\n", o.game.c_str());
        return 2;
    }
    std::error_code ec;
    if (o.catalogues.empty()) {
        // With ec a missing folder gives an empty walk instead of an exception, and the check
        // below reports it.
        for (const auto& entry : fs::directory_iterator(fs::path(o.assets) / "Levels/Catalogues", ec))
            if (entry.path().extension() == ".json") o.catalogues.push_back(entry.path().stem().string());
        // Directory order is unspecified; sorting fixes the order of the games and the reports.
        std::sort(o.catalogues.begin(), o.catalogues.end());
    }
    if (o.catalogues.empty()) {
        std::fprintf(stderr, "chainslash-balance: no catalogues in %s/Levels/Catalogues\n", o.assets.c_str());
        return 2;
    }
    std::map<std::string, std::vector<std::string>> levels;
    int levelsTotal = 0;
    for (const std::string& name : o.catalogues) {
        std::string error;
        levels[name] = ReadCatalogue(o.assets, name, error);
        if (levels[name].empty()) {
            std::fprintf(stderr, "chainslash-balance: %s\n", error.c_str());
            return 2;
        }
        // Progress is counted in levels: catalogues of 10 and 20 levels with 10 seeds make 300.
        levelsTotal += static_cast<int>(levels[name].size()) * o.seeds;
    }
    // The error code is not examined, because the folder test that follows decides.
    fs::create_directories(o.out, ec);
    if (!fs::is_directory(o.out)) {
        std::fprintf(stderr, "chainslash-balance: cannot make %s\n", o.out.c_str());
        return 2;
    }

    std::deque<Job> waiting;
    for (const std::string& name : o.catalogues)
        for (int seed = 1; seed <= o.seeds; ++seed) {
            Job job;
            job.catalogue = name;
            job.seed = seed;
            waiting.push_back(std::move(job));
        }
    const int runsTotal = static_cast<int>(waiting.size());
    std::vector<Job> running;
    // One list per game, in the order the games finish and not by seed; Aggregate does not depend
    // on that order.
    std::map<std::string, std::vector<std::vector<balance::LevelRun>>> results;
    std::map<std::string, std::vector<std::string>> failures;
    const bool terminal = isatty(STDERR_FILENO);
    int levelsDone = 0, runsDone = 0;
    DrawProgress(levelsDone, levelsTotal, runsDone, runsTotal, terminal);
    // A single thread serves all games: it fills the free slots, waits for output, then reads from
    // the pipes that are ready or collects the games that ended.
    while (!waiting.empty() || !running.empty()) {
        while (!waiting.empty() && static_cast<int>(running.size()) < o.jobs) {
            Job job = std::move(waiting.front());
            waiting.pop_front();
            std::string error;
            if (!Spawn(o, job, error)) {
                failures[job.catalogue].push_back("seed " + std::to_string(job.seed) + ": " + error);
                // An empty list stands for a game that never ran. It adds no plays, so its levels
                // show up as not reached.
                results[job.catalogue].emplace_back();
                ++runsDone;
                continue;
            }
            running.push_back(std::move(job));
        }
        std::vector<pollfd> fds;
        // fds[i] belongs to running[i], and the loop below relies on that pairing.
        for (const Job& j : running) fds.push_back(pollfd{j.output, POLLIN, 0});
        if (fds.empty()) continue;
        // Wakes after a second at the latest. On a timeout the revents stay zero, and the pass
        // below changes nothing.
        poll(fds.data(), fds.size(), 1000);
        // No step in the loop header: after an erase the next game already sits at index i.
        for (size_t i = 0; i < running.size();) {
            Job& job = running[i];
            char buffer[4096];
            ssize_t n = 0;
            // Reads just where poll saw something, so a silent game cannot block the others. A
            // hang-up can come with data still in the pipe, so reading goes on until it returns 0.
            if (fds[i].revents & (POLLIN | POLLHUP)) n = read(job.output, buffer, sizeof buffer);
            if (n > 0) {
                job.text.append(buffer, static_cast<size_t>(n));
                // Parses the whole text again, because a line may be split between two reads. If
                // the count goes from 3 to 5, the bar advances by 2.
                const int seen = static_cast<int>(balance::ParseBotOutput(job.text).size());
                levelsDone += seen - job.levelsSeen;
                job.levelsSeen = seen;
                ++i;
                continue;
            }
            // n is also 0 when nothing was read, so the events are needed to recognise a real end
            // of file.
            if (n == 0 && (fds[i].revents & (POLLHUP | POLLIN))) {
                close(job.output);
                int status = 0;
                // Waits for the game to exit after it has closed its output, yields the exit
                // status and keeps no zombie process behind.
                waitpid(job.pid, &status, 0);
                auto runs = balance::ParseBotOutput(job.text);
                const int expected = static_cast<int>(levels[job.catalogue].size());
                // Levels a run never reached still count as done for the bar.
                levelsDone += expected - job.levelsSeen;
                const bool exitedWell = WIFEXITED(status) && WEXITSTATUS(status) == 0;
                if (!exitedWell) {
                    std::string why = WIFSIGNALED(status)
                                          ? "killed by signal " + std::to_string(WTERMSIG(status))
                                          : "exit status " + std::to_string(WEXITSTATUS(status));
                    // Has to be read before the data folder is removed below.
                    const std::string last = LastLine(job.dataDir + "/stderr.txt");
                    failures[job.catalogue].push_back("seed " + std::to_string(job.seed) + ": " + why +
                                                      (last.empty() ? "" : " (" + last + ")"));
                }
                results[job.catalogue].push_back(std::move(runs));
                fs::remove_all(job.dataDir, ec);
                ++runsDone;
                if (!terminal)
                    std::fprintf(stderr, "%s seed %d: %s (%d/%d games)\n", job.catalogue.c_str(), job.seed,
                                 exitedWell ? "done" : "FAILED", runsDone, runsTotal);
                // Both vectors lose the same position, which keeps descriptors and games paired.
                running.erase(running.begin() + static_cast<long>(i));
                fds.erase(fds.begin() + static_cast<long>(i));
                continue;
            }
            ++i;
        }
        DrawProgress(levelsDone, levelsTotal, runsDone, runsTotal, terminal);
    }
    if (terminal) std::fprintf(stderr, "\n");

    bool allCompleted = true;
    for (const std::string& name : o.catalogues) {
        // timeLimit keeps its default from ReportInfo, so that value appears in the table text and
        // on the chart.
        balance::ReportInfo info;
        info.catalogue = name;
        info.seeds = o.seeds;
        info.failures = failures[name];
        const auto stats = balance::Aggregate(levels[name], results[name]);
        // One level short of a single seed is enough to turn the exit status into 1.
        for (const auto& l : stats) allCompleted = allCompleted && l.completed == o.seeds;
        const fs::path markdown = fs::path(o.out) / (name + ".md");
        const fs::path chart = fs::path(o.out) / (name + ".svg");
        std::ofstream(chart) << balance::Svg(info, stats);
        // The picture is linked by its bare file name, since both files lie in the same folder.
        std::ofstream(markdown) << balance::Markdown(info, stats, name + ".svg");
        std::printf("%s: %s, %s\n", name.c_str(), markdown.c_str(), chart.c_str());
    }
    return allCompleted ? 0 : 1;
}
