// Collects log messages while alive; tests use it to check what was reported.
#pragma once

#include "engine/core/Log.h"

#include <string_view>
#include <vector>

namespace engine {

class LogCapture {
public:
    LogCapture() {
        id_ = Log::Subscribe([this](const LogMessage& m) { messages.push_back(m); });
    }
    ~LogCapture() { Log::Unsubscribe(id_); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Number of messages of this type whose text contains `part`.
    int Count(LogType type, std::string_view part = {}) const {
        int n = 0;
        for (const LogMessage& m : messages)
            if (m.type == type && m.text.find(part) != std::string::npos) ++n;
        return n;
    }
    bool Has(LogType type, std::string_view part = {}) const { return Count(type, part) > 0; }
    int Errors() const { return Count(LogType::Error) + Count(LogType::Exception); }

    std::vector<LogMessage> messages;

private:
    int id_ = 0;
};

} // namespace engine
