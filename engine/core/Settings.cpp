/*
 * Keeps one process-wide map of typed values, filled from a JSON file on first access and written
 * back only on an explicit save. Value access goes through Loaded(), which runs Load() when
 * needed; Load() parses the file into a separate map and adopts it only if the whole file was
 * valid. An unusable file is renamed to a backup name, and if that fails, saving stays blocked
 * until the next load or reset. Nothing here takes a lock, so the calls must stay on one thread.
 */
#include "engine/core/Settings.h"

#include "engine/core/Log.h"
#include "engine/core/Paths.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <variant>

using nlohmann::json;

namespace engine {
namespace {

constexpr const char* FILE_NAME = "settings.json";
// The file holds one object per type, so a value's type survives the round trip exactly:
// {"int": {"LevelIndex": 3}, "float": {...}, "string": {...}}.
constexpr const char* INT_SECTION = "int";
constexpr const char* FLOAT_SECTION = "float";
constexpr const char* STRING_SECTION = "string";
// JSON has no NaN or infinity (nlohmann writes null), so these are stored as strings in "float".
constexpr const char* NAN_TEXT = "NaN";
constexpr const char* INFINITY_TEXT = "Infinity";
constexpr const char* NEGATIVE_INFINITY_TEXT = "-Infinity";

using Value = std::variant<int, float, std::string>;

struct SettingsState {
    // One map for the three types is what makes a key hold a single type. The transparent
    // comparator lets find() take a string_view without building a string.
    std::map<std::string, Value, std::less<>> values;
    bool loaded = false;
    // Fixed at load, so a later change of the user data folder cannot make Save write elsewhere.
    std::string filePath;
    // True when an unusable file could not be moved aside: saving would destroy it.
    bool saveBlocked = false;
    // Saves that failed since start (or the last Reset).
    int failedSaves = 0;
};

// Never triggers a load, which is why Load(), Reset() and FailedSaves() use it rather than
// Loaded().
SettingsState& State() {
    static SettingsState state;
    return state;
}

std::string ErrnoText(int err) {
    return std::generic_category().message(err);
}

// Missing is kept apart from Failed because a first run has no file: Load() then simply starts
// empty, while Failed sends the file to MoveAside().
enum class ReadResult { Ok, Missing, Failed };

ReadResult ReadWholeFile(const std::string& path, std::string* bytes, std::string* problem) {
    // Opening a FIFO for reading waits for a writer, possibly for ever: look before opening, and
    // open without blocking in case it was swapped in between.
    struct stat before {};
    if (::stat(path.c_str(), &before) != 0) {
        if (errno == ENOENT) return ReadResult::Missing;
        *problem = "cannot look at it: " + ErrnoText(errno);
        return ReadResult::Failed;
    }
    if (!S_ISREG(before.st_mode)) {
        *problem = "not a regular file";
        return ReadResult::Failed;
    }
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT) return ReadResult::Missing;
        *problem = "cannot open it: " + ErrnoText(errno);
        return ReadResult::Failed;
    }
    // Checked again on the open descriptor, since the path may name something else by now; what
    // fstat reports is the very file the reads below use.
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        *problem = "not a regular file";
        return ReadResult::Failed;
    }
    char buffer[16384];
    while (true) {
        // A read may return fewer bytes than asked for, so only 0 marks the end of the file: 20000
        // bytes take at least two filling reads and then the one returning 0. A read interrupted
        // by a signal (EINTR) has consumed nothing and is repeated.
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *problem = "cannot read it: " + ErrnoText(errno);
            ::close(fd);
            return ReadResult::Failed;
        }
        if (n == 0) break;
        bytes->append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return ReadResult::Ok;
}

// Accepts a JSON number of any kind, so 3 is as good as 3.0, or one of the three special texts
// exactly as Serialize() writes them. `out` is untouched when it returns false.
bool ReadFloat(const json& item, float* out) {
    if (item.is_string()) {
        const std::string& text = item.get_ref<const std::string&>();
        if (text == NAN_TEXT)
            *out = std::numeric_limits<float>::quiet_NaN();
        else if (text == INFINITY_TEXT)
            *out = std::numeric_limits<float>::infinity();
        else if (text == NEGATIVE_INFINITY_TEXT)
            *out = -std::numeric_limits<float>::infinity();
        else
            return false;
        return true;
    }
    if (!item.is_number()) return false;
    double wide = item.get<double>();
    // Narrowing a double beyond float range is undefined; such a value was not written by us.
    if (std::fabs(wide) > std::numeric_limits<float>::max()) return false;
    *out = static_cast<float>(wide);
    return true;
}

bool ReadInt(const json& item, int* out) {
    // The parser marks non-negative integers as unsigned and negative ones as signed, so each kind
    // gets its own range check before narrowing: with a 32-bit int 2147483647 passes, 2147483648
    // is refused in this branch and -2147483649 in the one below. A number written with a
    // fraction, even 3.0, is neither kind and is refused.
    if (item.is_number_unsigned()) {
        std::uint64_t wide = item.get<std::uint64_t>();
        if (wide > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) return false;
        *out = static_cast<int>(wide);
        return true;
    }
    if (!item.is_number_integer()) return false;
    std::int64_t wide = item.get<std::int64_t>();
    if (wide < std::numeric_limits<int>::min() || wide > std::numeric_limits<int>::max()) return false;
    *out = static_cast<int>(wide);
    return true;
}

// Fills `values` from the file's text, or says in `problem` what is wrong with it.
bool Parse(const std::string& bytes, std::map<std::string, Value, std::less<>>* values,
           std::string* problem) {
    json doc;
    try {
        doc = json::parse(bytes);
    } catch (const json::exception& e) {
        *problem = std::string("not valid JSON: ") + e.what();
        return false;
    }
    if (!doc.is_object()) {
        *problem = std::string("expected an object at the top, found ") + doc.type_name();
        return false;
    }
    for (const auto& [section, entries] : doc.items()) {
        if (section != INT_SECTION && section != FLOAT_SECTION && section != STRING_SECTION) {
            *problem = "unknown section \"" + section + "\"";
            return false;
        }
        if (!entries.is_object()) {
            *problem = "section \"" + section + "\" is " + entries.type_name() + ", not an object";
            return false;
        }
        for (const auto& [key, item] : entries.items()) {
            // With one map for all the types, a key in two sections would leave its type to the
            // order of the sections, so the file is refused instead.
            if (values->count(key)) {
                *problem = "key \"" + key + "\" appears in two sections";
                return false;
            }
            bool ok = false;
            if (section == INT_SECTION) {
                int value = 0;
                ok = ReadInt(item, &value);
                if (ok) values->emplace(key, Value(std::in_place_type<int>, value));
            } else if (section == FLOAT_SECTION) {
                float value = 0.0f;
                ok = ReadFloat(item, &value);
                if (ok) values->emplace(key, Value(std::in_place_type<float>, value));
            } else if (item.is_string()) {
                ok = true;
                values->emplace(key, Value(std::in_place_type<std::string>, item.get<std::string>()));
            }
            // One bad entry rejects the whole file, since loading the rest would let the next save
            // write a file without it. Entries accepted so far stay in `values`, so the caller
            // must drop the map on false.
            if (!ok) {
                *problem = "\"" + section + "\" value of key \"" + key + "\" is not a valid " + section +
                           " (found " + item.dump() + ")";
                return false;
            }
        }
    }
    return true;
}

std::string Serialize(const std::map<std::string, Value, std::less<>>& values) {
    json doc = {
        {INT_SECTION, json::object()}, {FLOAT_SECTION, json::object()}, {STRING_SECTION, json::object()}};
    for (const auto& [key, value] : values) {
        if (const int* i = std::get_if<int>(&value)) {
            doc[INT_SECTION][key] = *i;
        } else if (const float* f = std::get_if<float>(&value)) {
            // Ordinary floats are widened to double, which is exact, and the dump prints enough
            // digits to read the same double back: 0.1f is written as 0.10000000149011612 and
            // narrows to the same float again.
            if (std::isnan(*f))
                doc[FLOAT_SECTION][key] = NAN_TEXT;
            else if (std::isinf(*f))
                doc[FLOAT_SECTION][key] = *f > 0 ? INFINITY_TEXT : NEGATIVE_INFINITY_TEXT;
            else
                doc[FLOAT_SECTION][key] = static_cast<double>(*f);
        } else {
            doc[STRING_SECTION][key] = std::get<std::string>(value);
        }
    }
    // Bytes that are not UTF-8 would make the dump throw; replacing them keeps every other value saved.
    return doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

std::string Timestamp() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

// Renames `path` to `<path>.corrupt-<time>[-<n>]` without replacing an earlier backup; returns the
// backup's name, or empty with the reason in `error`.
std::string MoveAside(const std::string& path, std::string* error) {
    // The time is taken once, so the candidates share it and differ only in the counter: the plain
    // name first, then -1, -2 and so on up to -999.
    const std::string base = path + ".corrupt-" + Timestamp();
    for (int counter = 0; counter < 1000; ++counter) {
        std::string candidate = counter == 0 ? base : base + "-" + std::to_string(counter);
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, candidate.c_str(), RENAME_NOREPLACE) == 0)
            return candidate;
        // Only a taken name is worth another try. An error such as a missing permission would meet
        // the next candidate too, so it ends the loop below.
        if (errno == EEXIST) continue;
        if (errno == EINVAL || errno == ENOSYS) {
            // A file system without no-replace renames: check first, accepting the small race.
            std::error_code ec;
            if (std::filesystem::exists(candidate, ec)) continue;
            if (::rename(path.c_str(), candidate.c_str()) == 0) return candidate;
        }
        *error = ErrnoText(errno);
        return {};
    }
    *error = "too many backups with the same time";
    return {};
}

// A save killed before its rename leaves its temporary file; one instance uses a data folder at a
// time, so any seen at load belongs to a writer that died, and would otherwise pile up crash by crash.
void RemoveAbandonedTemporaries(const std::string& path) {
    const std::filesystem::path file(path);
    const std::string prefix = file.filename().string() + ".tmp-";
    std::error_code ec;
    std::filesystem::directory_iterator it(file.parent_path(), ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code ignored;
        if (name.rfind(prefix, 0) == 0 && it->is_regular_file(ignored))
            std::filesystem::remove(it->path(), ignored);
    }
}

// Gives the store with its file already read. Load() must use State() instead, since calling this
// before `loaded` is set would recurse.
SettingsState& Loaded() {
    SettingsState& state = State();
    if (!state.loaded) Settings::Load();
    return state;
}

template <typename T>
T Get(std::string_view key, T defaultValue) {
    SettingsState& state = Loaded();
    auto it = state.values.find(key);
    if (it == state.values.end()) return defaultValue;
    // get_if yields null when the key holds another type. Nothing is converted: if a key holds the
    // float 2.0, GetInt with a default of 7 returns 7.
    if (const T* value = std::get_if<T>(&it->second)) return *value;
    return defaultValue;
}

template <typename T, typename Arg>
void Set(std::string_view key, Arg&& value) {
    // Naming T picks the stored type outright; SetString passes a string_view, from which the
    // string is built here. The whole variant is replaced, so an old value of another type goes
    // with it.
    Loaded().values.insert_or_assign(std::string(key),
                                     Value(std::in_place_type<T>, std::forward<Arg>(value)));
}

} // namespace

void Settings::SetInt(std::string_view key, int value) {
    Set<int>(key, value);
}
int Settings::GetInt(std::string_view key, int defaultValue) {
    return Get<int>(key, defaultValue);
}
void Settings::SetFloat(std::string_view key, float value) {
    Set<float>(key, value);
}
float Settings::GetFloat(std::string_view key, float defaultValue) {
    return Get<float>(key, defaultValue);
}
void Settings::SetString(std::string_view key, std::string_view value) {
    Set<std::string>(key, value);
}
std::string Settings::GetString(std::string_view key, std::string_view defaultValue) {
    return Get<std::string>(key, std::string(defaultValue));
}

bool Settings::HasKey(std::string_view key) {
    SettingsState& state = Loaded();
    return state.values.find(key) != state.values.end();
}

void Settings::DeleteKey(std::string_view key) {
    SettingsState& state = Loaded();
    auto it = state.values.find(key);
    if (it != state.values.end()) state.values.erase(it);
}

void Settings::DeleteAll() {
    Loaded().values.clear();
}

bool Settings::Save() {
    SettingsState& state = Loaded();
    // The unusable file is still at this path, and writing would replace the only copy. The
    // refusal counts as a failed save, because the values did not reach the disk.
    if (state.saveBlocked) {
        Log::Error("Not saving settings: " + state.filePath + " is corrupt and could not be moved aside");
        ++state.failedSaves;
        return false;
    }
    // The folder may have been removed since the load; the error below covers a failure here.
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(state.filePath).parent_path(), ec);
    std::string error;
    if (!WriteFileAtomically(state.filePath, Serialize(state.values), &error)) {
        Log::Error("Cannot save settings: " + error);
        ++state.failedSaves;
        return false;
    }
    return true;
}

void Settings::Load() {
    SettingsState& state = State();
    // The state is put in order before the file is touched, so an early return below leaves an
    // empty, loaded store that knows its path. failedSaves is left alone here: a reload does not
    // undo earlier failures, and only Reset() clears the count.
    state.values.clear();
    state.saveBlocked = false;
    state.loaded = true;
    state.filePath = Paths::UserDataDir() + FILE_NAME;

    RemoveAbandonedTemporaries(state.filePath);
    std::string bytes;
    std::string problem;
    ReadResult read = ReadWholeFile(state.filePath, &bytes, &problem);
    if (read == ReadResult::Missing) return;
    if (read == ReadResult::Ok) {
        std::map<std::string, Value, std::less<>> values;
        if (Parse(bytes, &values, &problem)) {
            state.values = std::move(values);
            return;
        }
    }

    std::string moveError;
    std::string backup = MoveAside(state.filePath, &moveError);
    // An empty name means the rename failed. Values can still be set and read after this, but they
    // live only in memory.
    if (backup.empty()) {
        state.saveBlocked = true;
        Log::Error("Settings file " + state.filePath + " is unusable (" + problem +
                   ") and could not be moved aside (" + moveError +
                   "); starting with empty settings and not saving over it");
        return;
    }
    Log::Error("Settings file " + state.filePath + " is unusable (" + problem + "); moved it to " + backup +
               " and starting with empty settings");
}

// Does not load by itself: clearing `loaded` makes the next access do it, and that load works out
// the path anew.
void Settings::Reset() {
    SettingsState& state = State();
    state.values.clear();
    state.loaded = false;
    state.saveBlocked = false;
    state.failedSaves = 0;
    state.filePath.clear();
}

// Asking for the count neither loads the file nor moves a corrupt one aside.
int Settings::FailedSaves() {
    return State().failedSaves;
}

std::string Settings::FilePath() {
    return Loaded().filePath;
}

} // namespace engine
