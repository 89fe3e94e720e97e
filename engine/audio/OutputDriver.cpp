/*
 * Works out from environment variables, configuration files and device nodes whether OpenAL Soft's
 * own driver choice should stand. ExplicitChoice walks the ConfigFiles list backwards and asks
 * ConfigNamesDrivers about each path. Decide combines that with the headless flag and a device
 * guess its caller passes in, for which SoundOutputLikely is the probe. The code only reports a
 * decision; it neither calls OpenAL nor changes the environment.
 */
#include "engine/audio/OutputDriver.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace engine::OutputDriver {
namespace {

std::string Trim(const std::string& text) {
    const auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    auto begin = std::find_if(text.begin(), text.end(), notSpace);
    auto end = std::find_if(text.rbegin(), text.rend(), notSpace).base();
    // For text that is all spaces, begin reaches the end and end falls back to the start, so the
    // test fails and the result is empty.
    return begin < end ? std::string(begin, end) : std::string();
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Env(const EnvLookup& env, const char* name) {
    // Unset and empty variables look the same through this helper. The ALSOFT_DRIVERS checks call
    // env directly, so there an empty value still counts as set.
    const char* value = env ? env(name) : nullptr;
    return value ? value : "";
}

} // namespace

std::vector<std::string> ConfigFiles(const EnvLookup& env) {
    std::vector<std::string> files{"/etc/openal/alsoft.conf"};
    // The first of these directories matters most, so it is read last.
    std::string dirs = Env(env, "XDG_CONFIG_DIRS");
    if (dirs.empty()) dirs = "/etc/xdg";
    std::vector<std::string> systemDirs;
    std::stringstream list(dirs);
    for (std::string dir; std::getline(list, dir, ':');)
        if (!dir.empty()) systemDirs.push_back(dir);
    // With "/a:/b" this adds /b/alsoft.conf and then /a/alsoft.conf.
    for (auto it = systemDirs.rbegin(); it != systemDirs.rend(); ++it) files.push_back(*it + "/alsoft.conf");

    const std::string home = Env(env, "HOME");
    if (!home.empty()) files.push_back(home + "/.alsoftrc");
    const std::string configHome = Env(env, "XDG_CONFIG_HOME");
    // XDG_CONFIG_HOME replaces the .config directory under HOME; the two are not both listed.
    if (!configHome.empty())
        files.push_back(configHome + "/alsoft.conf");
    else if (!home.empty())
        files.push_back(home + "/.config/alsoft.conf");
    const std::string named = Env(env, "ALSOFT_CONF");
    if (!named.empty()) files.push_back(named);
    return files;
}

bool ConfigNamesDrivers(const std::string& path) {
    // A file that cannot be opened yields no lines and so names no drivers.
    std::ifstream in(path);
    std::string section = "general";
    for (std::string line; std::getline(in, line);) {
        line = Trim(line);
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            const size_t close = line.find(']');
            section = Lower(Trim(line.substr(1, close == std::string::npos ? std::string::npos : close - 1)));
            continue;
        }
        const size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        std::string key = Lower(Trim(line.substr(0, equals)));
        std::string keySection = section;
        // "general/drivers" names the section in the key itself.
        if (const size_t slash = key.find('/'); slash != std::string::npos) {
            // A section written in the key overrides the current one, for this line only.
            keySection = key.substr(0, slash);
            key = key.substr(slash + 1);
        }
        if (keySection != "general" || key != "drivers") continue;
        std::string value = Trim(line.substr(equals + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = Trim(value.substr(1, value.size() - 2));
        // An empty list is OpenAL Soft's own default order, not a choice.
        if (!value.empty()) return true;
    }
    return false;
}

std::string ExplicitChoice(const EnvLookup& env) {
    if (env && env("ALSOFT_DRIVERS")) return "ALSOFT_DRIVERS";
    const std::vector<std::string> files = ConfigFiles(env);
    // Later files win, so the search starts from the end and stops at the first file that names
    // drivers.
    for (auto it = files.rbegin(); it != files.rend(); ++it)
        if (ConfigNamesDrivers(*it)) return *it;
    return "";
}

bool SoundOutputLikely() {
    // With an error code, a path that cannot be examined counts as absent instead of throwing.
    std::error_code ec;
    namespace fs = std::filesystem;
    if (std::getenv("PULSE_SERVER")) return true;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
        std::string dir = runtime;
        if (fs::exists(dir + "/pulse/native", ec) || fs::exists(dir + "/pipewire-0", ec)) return true;
    }
    if (fs::exists("/dev/dsp", ec)) return true;
    // The directory can exist with only control or timer nodes, so an entry starting with "pcm" is
    // required.
    if (fs::is_directory("/dev/snd", ec))
        for (const auto& entry : fs::directory_iterator("/dev/snd", ec))
            if (entry.path().filename().string().rfind("pcm", 0) == 0) return true;
    return false;
}

Decision Decide(bool headless, bool outputLikely, const EnvLookup& env) {
    if (env && env("ALSOFT_DRIVERS")) return Decision::Keep;
    if (headless) return Decision::NullHeadless;
    // Reached only when not headless: a configured driver is then kept even if no device was
    // found.
    if (!ExplicitChoice(env).empty()) return Decision::Keep;
    return outputLikely ? Decision::Keep : Decision::NullNoDevice;
}

} // namespace engine::OutputDriver
