// The engine's stored settings: typed values by key (int, float or string) kept in settings.json in the
// user data folder. The game keeps its level index and the service layer its save record here.
#pragma once

#include <string>
#include <string_view>

namespace engine {

// Loaded from disk on first access, written only by Save(). A key holds one type: setting another type
// replaces the value, and reading it as a different type gives the default. Main thread only.
class Settings {
public:
    static void SetInt(std::string_view key, int value);
    static int GetInt(std::string_view key, int defaultValue = 0);
    static void SetFloat(std::string_view key, float value);
    static float GetFloat(std::string_view key, float defaultValue = 0.0f);
    static void SetString(std::string_view key, std::string_view value);
    static std::string GetString(std::string_view key, std::string_view defaultValue = "");

    static bool HasKey(std::string_view key);
    static void DeleteKey(std::string_view key);
    static void DeleteAll();

    // Writes every value to disk atomically; false (with an error logged) leaves the previous file as it was.
    static bool Save();
    // Reads the file again, dropping unsaved changes. A corrupt file is moved aside, never deleted, and
    // the store starts empty.
    static void Load();
    // Forgets everything in memory, unsaved changes too; the next access loads from the user data folder
    // current then. Tests and a --data-dir switch use it.
    static void Reset();

    // Saves that failed since start or the last Reset: progress the player would lose.
    static int FailedSaves();

    // The file the store loads from and saves to.
    static std::string FilePath();
};

} // namespace engine
