/*
 * Sends each message to stderr, to an optional file and then to the subscribed listeners, in that
 * order. Settings and subscribers live in one shared state, while the message being delivered
 * lives in per-thread slots, one for each nesting level. Listeners may log, subscribe or
 * unsubscribe while they run: changes to the list are held back until the outermost delivery ends.
 * Colour tags are rendered or stripped only when a line is printed, so listeners receive the text
 * with its tags.
 */
#include "engine/core/Log.h"

#include <cstdio>
#include <cstdlib>
#include <execinfo.h>
#include <unistd.h>
#include <vector>

namespace engine {
namespace {

// An id of 0 marks an entry that is waiting to be removed.
struct Subscriber {
    int id;
    Log::Listener listener;
};

struct LogState {
    std::vector<Subscriber> subscribers;
    // Subscribed while listeners run: joins the list once they are done, so the list never
    // moves a listener that is running. An unsubscribed listener keeps id 0 until then.
    std::vector<Subscriber> pending;
    // Number of Write calls now delivering, nested ones included; the subscriber list may change
    // size only at 0.
    int dispatching = 0;
    int nextId = 1;
    std::FILE* file = nullptr;
    LogType stderrLevel = LogType::Info;
    bool stderrColours = isatty(STDERR_FILENO) == 1 && !std::getenv("NO_COLOR");
};

// Built on first use, so code that logs during static initialisation finds it ready.
LogState& State() {
    static LogState state;
    return state;
}

constexpr int MAX_LISTENER_DEPTH = 2;

// Per thread: the message handed to listeners, one per nesting level and kept for its capacity,
// so a line logged in the middle of play allocates nothing once a longer one has been seen.
struct ThreadLog {
    // Depth runs from 0 to MAX_LISTENER_DEPTH + 1, which takes four slots. The deepest message is
    // printed but not delivered.
    LogMessage messages[MAX_LISTENER_DEPTH + 2];
    // Guards against a listener that logs, which would otherwise recurse without end.
    int depth = 0;
};
thread_local ThreadLog threadLog;

// Call only while nothing is being delivered: it destroys listeners and moves the others. Pending
// entries are appended in order, which keeps subscription order.
void DropUnsubscribed(LogState& state) {
    std::erase_if(state.subscribers, [](const Subscriber& s) { return s.id == 0; });
    for (Subscriber& s : state.pending)
        if (s.id != 0) state.subscribers.push_back(std::move(s));
    state.pending.clear();
}

std::string CaptureStack() {
    void* frames[32];
    int count = backtrace(frames, 32);
    std::string out;
    char** symbols = backtrace_symbols(frames, count);
    if (!symbols) return out;
    // Skips the two innermost frames, normally this function and its caller in the log.
    for (int i = 2; i < count; ++i) {
        out += symbols[i];
        out += '\n';
    }
    // backtrace_symbols returns one allocated block, so the strings in it are not freed one by
    // one.
    std::free(symbols);
    return out;
}

struct NamedColour {
    const char* name;
    const char* ansi;
};

// The rich-text names the game uses, as the nearest terminal colours.
constexpr NamedColour COLOURS[] = {
    {"black", "30"},        {"red", "31"},     {"green", "32"},    {"yellow", "33"}, {"blue", "34"},
    {"magenta", "35"},      {"cyan", "36"},    {"white", "37"},    {"grey", "90"},   {"gray", "90"},
    {"orange", "38;5;208"}, {"lime", "92"},    {"aqua", "96"},     {"purple", "35"}, {"brown", "38;5;130"},
    {"silver", "37"},       {"teal", "36"},    {"navy", "34"},     {"maroon", "31"}, {"olive", "33"},
    {"lightblue", "94"},    {"fuchsia", "95"}, {"darkblue", "34"},
};

// "#rrggbb" or "#rrggbbaa" as a 24-bit terminal colour; empty when it is not one.
std::string HexColour(std::string_view value) {
    // A hash with six or eight digits. The last two of eight, the alpha, are ignored, so "#ff8000"
    // and "#ff800040" both give "38;2;255;128;0".
    if (value.size() != 7 && value.size() != 9) return {};
    unsigned rgb[3];
    for (int i = 0; i < 3; ++i) {
        const std::string part(value.substr(1 + i * 2, 2));
        char* end = nullptr;
        rgb[i] = unsigned(std::strtoul(part.c_str(), &end, 16));
        // Both characters must be used up, so a pair such as "1g" rejects the whole value.
        if (end != part.c_str() + 2) return {};
    }
    return "38;2;" + std::to_string(rgb[0]) + ";" + std::to_string(rgb[1]) + ";" + std::to_string(rgb[2]);
}

std::string AnsiFor(std::string_view value) {
    // Takes off one pair of quotes; the size test keeps a lone quote from counting as both ends.
    if (!value.empty() && value.front() == '"' && value.size() >= 2 && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    if (!value.empty() && value.front() == '#') return HexColour(value);
    std::string lower;
    for (char ch : value) lower += char(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
    for (const NamedColour& c : COLOURS)
        if (lower == c.name) return c.ansi;
    return {};
}

} // namespace

// An opening tag with an unknown colour or no closing bracket is copied as plain text, as is a
// closing tag with nothing open. With colours, "<color=red>a<color=blue>b</color>c</color>" sets
// red, blue, red again and then resets.
std::string Log::Render(std::string_view text, bool colours) {
    std::string out;
    out.reserve(text.size() + 16);
    // Colours nest: a closing tag returns to the colour of the enclosing tag.
    std::vector<std::string> open;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '<') {
            if (text.substr(i, 7) == "<color=") {
                const size_t close = text.find('>', i);
                const std::string ansi = close == std::string_view::npos
                                             ? std::string()
                                             : AnsiFor(text.substr(i + 7, close - i - 7));
                if (!ansi.empty()) {
                    // Recorded even when colours are off, so that the matching closing tag is
                    // still removed.
                    open.push_back(ansi);
                    if (colours) out += "\x1b[" + ansi + "m";
                    i = close + 1;
                    continue;
                }
            } else if (text.substr(i, 8) == "</color>" && !open.empty()) {
                open.pop_back();
                if (colours) out += open.empty() ? std::string("\x1b[0m") : "\x1b[" + open.back() + "m";
                i += 8;
                continue;
            }
        }
        out += text[i++];
    }
    // Resets a colour left open, which would otherwise carry over into later terminal output.
    if (colours && !open.empty()) out += "\x1b[0m";
    return out;
}

const char* Log::TypeName(LogType type) {
    switch (type) {
    case LogType::Debug:
        return "Debug";
    case LogType::Info:
        return "Info";
    case LogType::Warning:
        return "Warning";
    case LogType::Error:
        return "Error";
    case LogType::Exception:
        return "Exception";
    }
    return "Info";
}

void Log::Debug(std::string_view text) {
    Write(LogType::Debug, text);
}
void Log::Info(std::string_view text) {
    Write(LogType::Info, text);
}
void Log::Warning(std::string_view text) {
    Write(LogType::Warning, text);
}
void Log::Error(std::string_view text) {
    Write(LogType::Error, text);
}
void Log::Exception(std::string_view text) {
    Write(LogType::Exception, text);
}

namespace {

// A line without tags is written as it is; only a tagged one is rendered into a new string.
void PrintLine(std::FILE* out, LogType type, std::string_view text, bool colours) {
    if (text.find('<') == std::string_view::npos)
        std::fprintf(out, "[%s] %.*s\n", Log::TypeName(type), static_cast<int>(text.size()), text.data());
    else
        std::fprintf(out, "[%s] %s\n", Log::TypeName(type), Log::Render(text, colours).c_str());
}

} // namespace

void Log::Write(LogType type, std::string_view text) {
    LogState& state = State();
    ThreadLog& local = threadLog;
    // Each depth has its own slot, so a listener that logs does not overwrite the message an outer
    // listener is still reading.
    LogMessage& message = local.messages[local.depth];
    message.text.assign(text.data(), text.size());
    message.stackTrace.clear();
    message.type = type;
    if (type == LogType::Error || type == LogType::Exception) message.stackTrace = CaptureStack();
    // Relies on LogType being declared in rising order of severity.
    if (static_cast<int>(type) >= static_cast<int>(state.stderrLevel))
        PrintLine(stderr, type, message.text, state.stderrColours);
    if (state.file) {
        PrintLine(state.file, type, message.text, false);
        // Hands each line to the system at once, so it is not lost in the buffer if the process
        // crashes.
        std::fflush(state.file);
    }
    if (local.depth > MAX_LISTENER_DEPTH) return;
    // Restores both counters on leaving the scope, also when a listener throws. The outermost
    // delivery then applies the held-back changes.
    struct Dispatch {
        LogState& state;
        ThreadLog& local;
        Dispatch(LogState& s, ThreadLog& l) : state(s), local(l) {
            ++local.depth;
            ++state.dispatching;
        }
        ~Dispatch() {
            --local.depth;
            if (--state.dispatching == 0) DropUnsubscribed(state);
        }
    } dispatch(state, local);
    // Checks the id on every turn, since an earlier listener may have unsubscribed a later one
    // during this message.
    for (size_t i = 0; i < state.subscribers.size(); ++i)
        if (state.subscribers[i].id != 0) state.subscribers[i].listener(message);
}

// A listener added during a delivery first hears messages logged after the outermost delivery has
// ended.
int Log::Subscribe(Listener listener) {
    LogState& state = State();
    int id = state.nextId++;
    (state.dispatching > 0 ? state.pending : state.subscribers).push_back({id, std::move(listener)});
    return id;
}

// Only marks the entry at first, because a listener may unsubscribe itself and must not be
// destroyed while it runs.
void Log::Unsubscribe(int id) {
    LogState& state = State();
    for (auto* list : {&state.subscribers, &state.pending})
        for (Subscriber& s : *list)
            if (s.id == id) s.id = 0;
    if (state.dispatching == 0) DropUnsubscribed(state);
}

bool Log::OpenFile(const std::string& path) {
    LogState& state = State();
    // The old file is closed before the new one is tried, so a failed open leaves no log file.
    if (state.file) {
        std::fclose(state.file);
        state.file = nullptr;
    }
    if (path.empty()) return true;
    state.file = std::fopen(path.c_str(), "a");
    return state.file != nullptr;
}

void Log::SetStderrLevel(LogType minimum) {
    State().stderrLevel = minimum;
}

void Log::SetStderrColours(bool on) {
    State().stderrColours = on;
}

} // namespace engine
