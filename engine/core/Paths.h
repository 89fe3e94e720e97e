// Where the program's files live: the user data folder (stored settings, save record, analytics
// database), the assets folder and the executable's folder; and the crash-safe file write they all use.
#pragma once

#include <string>
#include <string_view>

namespace engine {

// Steps of WriteFileAtomically that tests can make fail, to prove the old file survives.
struct AtomicWriteFaults {
    bool failWrite = false;
    bool failFsync = false;
    bool failRename = false;
};

// Every folder returned ends with '/', so a file name can be appended directly.
// Safe to call from any thread.
class Paths {
public:
    // $XDG_DATA_HOME/ChainSlash/ (or $HOME/.local/share/ChainSlash/), or the folder given to
    // SetUserDataDir; created with its parents on first use.
    static std::string UserDataDir();
    // The --data-dir flag; an empty path goes back to the default. A relative path is taken from the
    // current directory now. Settings already loaded keep their file until Settings::Reset().
    static void SetUserDataDir(const std::string& path);

    // The folder given to SetAssetsDir, else the first "assets" folder found from the executable's
    // folder upwards; empty (with an error logged once) when there is none.
    static std::string AssetsDir();
    // The --assets flag; an empty path goes back to the search. Returns false if it is not a folder
    // (the setting is kept, so the caller decides how to report it).
    static bool SetAssetsDir(const std::string& path);
    // The search AssetsDir does, starting at `startDir`: `startDir`/assets, then each parent's.
    static std::string FindAssetsDirFrom(const std::string& startDir);

    // The folder of the running executable (from /proc/self/exe); empty if it cannot be read.
    static std::string ExecutableDir();

    // Takes a lock on the user data folder (a lock file, flock) that lasts until the process
    // ends, so a second instance on the same folder can refuse to start instead of overwriting
    // the first one's files. InUse when another process holds it; Unavailable (with the reason)
    // when the folder cannot be written at all.
    enum class DataDirLock { Held, InUse, Unavailable };
    static DataDirLock LockUserDataDir(std::string* error);
    // True when a file can be created in `folder` (tried, not guessed from permission bits).
    static bool CanWriteIn(const std::string& folder, std::string* error);

    static void SetFaultsForTesting(const AtomicWriteFaults& faults);
    static AtomicWriteFaults FaultsForTesting();
};

// Writes `contents` to a temporary file of its own beside `path`, flushes it to disk, renames it over `path`
// and flushes the folder, so a crash leaves either the old file or the new one, never a mix. On failure
// returns false with the reason in `error` (if given), removes the temporary file and leaves the old file as
// it was; the one exception is a failed folder flush, reported after the new file is already in place.
bool WriteFileAtomically(const std::string& path, std::string_view contents, std::string* error);

} // namespace engine
