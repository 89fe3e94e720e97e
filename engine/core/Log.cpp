#include "engine/core/Log.h"

#include <cstdio>
#include <execinfo.h>
#include <vector>

namespace engine {
namespace {

struct Subscriber {
    int id;
    Log::Listener listener;
};

struct LogState {
    std::vector<Subscriber> subscribers;
    int nextId = 1;
    std::FILE* file = nullptr;
    LogType stderrLevel = LogType::Info;
    // Guards against a listener that logs, which would otherwise recurse without end.
    int depth = 0;
};

LogState& State() {
    static LogState state;
    return state;
}

std::string CaptureStack() {
    void* frames[32];
    int count = backtrace(frames, 32);
    std::string out;
    char** symbols = backtrace_symbols(frames, count);
    if (!symbols) return out;
    for (int i = 2; i < count; ++i) {
        out += symbols[i];
        out += '\n';
    }
    std::free(symbols);
    return out;
}

} // namespace

const char* Log::TypeName(LogType type) {
    switch (type) {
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

void Log::Write(LogType type, std::string_view text) {
    LogState& state = State();
    LogMessage message{std::string(text), {}, type};
    if (type == LogType::Error || type == LogType::Exception) message.stackTrace = CaptureStack();
    if (static_cast<int>(type) >= static_cast<int>(state.stderrLevel))
        std::fprintf(stderr, "[%s] %s\n", TypeName(type), message.text.c_str());
    if (state.file) {
        std::fprintf(state.file, "[%s] %s\n", TypeName(type), message.text.c_str());
        std::fflush(state.file);
    }
    if (state.depth > 2) return;
    ++state.depth;
    // Copy so a listener may subscribe or unsubscribe while being called.
    std::vector<Subscriber> subscribers = state.subscribers;
    for (const Subscriber& s : subscribers) s.listener(message);
    --state.depth;
}

int Log::Subscribe(Listener listener) {
    LogState& state = State();
    int id = state.nextId++;
    state.subscribers.push_back({id, std::move(listener)});
    return id;
}

void Log::Unsubscribe(int id) {
    auto& subs = State().subscribers;
    std::erase_if(subs, [id](const Subscriber& s) { return s.id == id; });
}

bool Log::OpenFile(const std::string& path) {
    LogState& state = State();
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

} // namespace engine
