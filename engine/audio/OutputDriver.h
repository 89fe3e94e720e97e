// How the engine settles OpenAL Soft's output driver before the first OpenAL call: a choice the
// user made (ALSOFT_DRIVERS, or a "drivers" line in an OpenAL Soft configuration file) is kept;
// only headless runs and machines without a sound device fall back to the null output.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace engine::OutputDriver {

// getenv, or a stand-in for it in tests.
using EnvLookup = std::function<const char*(const char*)>;

enum class Decision {
    // Leave the choice to OpenAL Soft and the user's configuration.
    Keep,
    // Headless runs have no output.
    NullHeadless,
    // Nothing a real driver could open was found.
    NullNoDevice,
};

// The configuration files OpenAL Soft reads, in its order (a later one wins).
std::vector<std::string> ConfigFiles(const EnvLookup& env);
// True when the file names drivers in its general section (before any section, or [general]).
bool ConfigNamesDrivers(const std::string& path);
// Where the user chose the driver: "ALSOFT_DRIVERS", a configuration file's path, or empty.
std::string ExplicitChoice(const EnvLookup& env);
// A guess made before the first OpenAL call: is there anything a real output driver could open?
bool SoundOutputLikely();

// ALSOFT_DRIVERS set by the user wins even headless; a configuration file names the user's usual
// output, which a headless run still does not want.
Decision Decide(bool headless, bool outputLikely, const EnvLookup& env);

} // namespace engine::OutputDriver
