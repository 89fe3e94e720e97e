// chainslash-report [--data-dir DIR]... [--html FILE]: the level funnel, ad events and revenue,
// play sessions and A/B groups from the local analytics database of each installation's data folder.
#include "AnalyticsReport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

// An empty XDG_DATA_HOME counts as unset. The fallback is .local/share under HOME, or under the
// current folder when HOME is missing.
std::string DefaultDataDir() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/ChainSlash";
    const char* home = std::getenv("HOME");
    return std::string(home ? home : ".") + "/.local/share/ChainSlash";
}

// Returns the exit code for a bad command line, so main can report and leave in one statement. The
// --help branch ignores it and returns 0.
int Usage(const std::string& problem) {
    std::cerr << "chainslash-report: " << problem
              << "\nusage: chainslash-report [--data-dir DIR]... [--html FILE]\n"
                 "  --data-dir DIR  a user data folder holding analytics.db; repeat it to report several\n"
                 "                  installations together (default: $XDG_DATA_HOME/ChainSlash)\n"
                 "  --html FILE     also write the report as a page with charts\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> dirs;
    std::string htmlPath;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help") {
            Usage("the level funnel, ads and A/B groups of the local analytics");
            return 0;
        }
        // Checked before either option reads its value, so the ++i below stays inside argv.
        if ((arg == "--data-dir" || arg == "--html") && i + 1 >= argc) return Usage(arg + " needs a value");
        if (arg == "--data-dir")
            dirs.push_back(argv[++i]);
        else if (arg == "--html")
            htmlPath = argv[++i];
        else
            return Usage("unknown argument " + arg);
    }
    if (dirs.empty()) dirs.push_back(DefaultDataDir());

    AnalyticsReport report;
    // The first folder that fails ends the run before anything reaches standard output, so no
    // report covers only some of the folders asked for.
    for (const std::string& dir : dirs) {
        const std::string db = (std::filesystem::path(dir) / "analytics.db").string();
        if (!std::filesystem::is_regular_file(db)) {
            std::cerr << "chainslash-report: " << db << ": no analytics database\n";
            return 1;
        }
        if (!report.AddInstallation(db)) {
            // AddInstallation pushes a reason before each return of false, so back() has an
            // element to give.
            std::cerr << "chainslash-report: " << report.problems.back() << "\n";
            return 1;
        }
    }
    std::cout << report.Text();
    if (!htmlPath.empty()) {
        std::ofstream out(htmlPath, std::ios::binary);
        out << report.Html();
        // Flushing here brings out write errors while they can still be reported; the destructor
        // would swallow them. A file that could not be opened fails this test too. The text report
        // has already been printed by then.
        if (!out.flush()) {
            std::cerr << "chainslash-report: cannot write " << htmlPath << "\n";
            return 1;
        }
    }
    return 0;
}
