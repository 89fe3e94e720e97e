// The engine log: debug, information, warning, error and exception messages to stderr, to an
// optional log file, and to subscribers (the service layer listens to report errors). Rich-text
// colour tags ("<color=cyan>name</color>") become terminal colours on a terminal and are removed
// from the file and from a redirected stderr.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace engine {

// Debug is detail for the file: stderr leaves it out unless asked.
enum class LogType { Debug, Info, Warning, Error, Exception };

struct LogMessage {
    std::string text;
    std::string stackTrace;
    LogType type = LogType::Info;
};

class Log {
public:
    using Listener = std::function<void(const LogMessage&)>;

    static void Debug(std::string_view text);
    static void Info(std::string_view text);
    static void Warning(std::string_view text);
    static void Error(std::string_view text);
    static void Exception(std::string_view text);
    static void Write(LogType type, std::string_view text);

    // Listeners are called in subscription order for every message, in logging order.
    static int Subscribe(Listener listener);
    static void Unsubscribe(int id);

    // Appends every message to this file from now on; an empty path closes it.
    static bool OpenFile(const std::string& path);
    // Below this level nothing reaches stderr (the file and listeners still get everything).
    static void SetStderrLevel(LogType minimum);
    // Whether stderr gets terminal colours; by default when stderr is a terminal and NO_COLOR is unset.
    static void SetStderrColours(bool on);
    // The text with its colour tags removed (colours = false) or turned into ANSI escapes.
    static std::string Render(std::string_view text, bool colours);
    static const char* TypeName(LogType type);
};

} // namespace engine
