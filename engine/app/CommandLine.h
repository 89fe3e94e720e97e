// Flags of the game and its tools: "--name value" or "--name=value", and bare switches.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace engine {

class CommandLine {
public:
    CommandLine() = default;
    CommandLine(int argc, char** argv);
    explicit CommandLine(std::vector<std::string> args);

    bool Has(const std::string& name) const;
    std::optional<std::string> Value(const std::string& name) const;
    std::string String(const std::string& name, const std::string& fallback = {}) const;
    // Falls back (and reports through `error`) when the value is not a number.
    int Int(const std::string& name, int fallback) const;
    double Double(const std::string& name, double fallback) const;
    // Flags given that are not in `known`; the apps refuse them with a usage message.
    std::vector<std::string> Unknown(const std::vector<std::string>& known) const;
    const std::vector<std::string>& Positional() const { return positional_; }

    // A flag as given; `value` is empty when no value followed it.
    struct Flag {
        std::string name;
        std::optional<std::string> value;
    };
    const std::vector<Flag>& Flags() const { return flags_; }

private:
    std::vector<Flag> flags_;
    std::vector<std::string> positional_;
};

} // namespace engine
