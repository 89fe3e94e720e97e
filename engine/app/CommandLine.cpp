/*
 * Sorts the arguments once, at construction, into flags in the order given and positional words;
 * the lookups only read those two lists. The typed getters go through Value and return the
 * caller's fallback for a missing flag or a bare switch.
 */
#include "engine/app/CommandLine.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>

namespace engine {

// Skips argv[0], the program's name; with argc 0 the range is empty.
CommandLine::CommandLine(int argc, char** argv)
    : CommandLine(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc)) {}

CommandLine::CommandLine(std::vector<std::string> args) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // A lone "--" and single-dash words such as "-x" count as positional.
        if (a.rfind("--", 0) != 0 || a.size() == 2) {
            positional_.push_back(a);
            continue;
        }
        std::string body = a.substr(2);
        size_t eq = body.find('=');
        // Splits at the first '=': "--a=b=c" has the value "b=c", and "--a=" has an empty string,
        // not nullopt.
        if (eq != std::string::npos) {
            flags_.push_back({body.substr(0, eq), body.substr(eq + 1)});
        } else if (i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0) {
            // The next word becomes the value unless it starts with "--", so "--speed -3" yields
            // "-3".
            flags_.push_back({body, args[i + 1]});
            ++i;
        } else {
            flags_.push_back({body, std::nullopt});
        }
    }
}

bool CommandLine::Has(const std::string& name) const {
    return std::any_of(flags_.begin(), flags_.end(), [&](const Flag& f) { return f.name == name; });
}

std::optional<std::string> CommandLine::Value(const std::string& name) const {
    // Searches from the back so that the last of repeated flags wins.
    for (auto it = flags_.rbegin(); it != flags_.rend(); ++it)
        if (it->name == name) return it->value;
    return std::nullopt;
}

std::string CommandLine::String(const std::string& name, const std::string& fallback) const {
    auto v = Value(name);
    return v ? *v : fallback;
}

int CommandLine::Int(const std::string& name, int fallback) const {
    auto v = Value(name);
    if (!v) return fallback;
    int out = fallback;
    // The whole text must convert: "12px" or an overflowing number gives the fallback.
    auto [p, ec] = std::from_chars(v->data(), v->data() + v->size(), out);
    return ec == std::errc() && p == v->data() + v->size() ? out : fallback;
}

double CommandLine::Double(const std::string& name, double fallback) const {
    auto v = Value(name);
    if (!v) return fallback;
    char* end = nullptr;
    double out = std::strtod(v->c_str(), &end);
    return end && *end == '\0' && end != v->c_str() ? out : fallback;
}

std::vector<std::string> CommandLine::Unknown(const std::vector<std::string>& known) const {
    std::vector<std::string> out;
    for (const Flag& f : flags_)
        if (std::find(known.begin(), known.end(), f.name) == known.end()) out.push_back(f.name);
    return out;
}

} // namespace engine
