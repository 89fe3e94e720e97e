/*
 * Resolves the folders the program reads and writes, claims the user data folder for one process,
 * and replaces files through a temporary copy and a rename. The folder functions share one
 * mutex-guarded state holding the overrides, the cached lookups and the lock descriptor. An
 * override wins over the default or search. The mutex is not recursive, so public functions call
 * each other only while not holding it. WriteFileAtomically touches that state only to copy the
 * test faults, so file writes do not block path lookups.
 */
#include "engine/core/Paths.h"

#include "engine/core/Log.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace engine {
namespace {

constexpr const char* GAME_FOLDER = "ChainSlash";
constexpr const char* LOCK_FILE = "instance.lock";

// An empty override means none is set. The two bool flags mark a lookup as done even when its
// result was empty, so a failed lookup is not repeated.
struct PathsState {
    std::mutex mutex;
    std::string userDataOverride;
    // The user data folder whose creation failure was already logged, to log it once.
    std::string reportedUserDataDir;
    std::string assetsOverride;
    std::string foundAssetsDir;
    bool assetsSearched = false;
    std::string executableDir;
    bool executableRead = false;
    AtomicWriteFaults faults;
    // The lock on the user data folder held for the process's life (-1: none).
    int lockFd = -1;
    std::string lockPath;
};

// Built on first call, so it is ready even when a path is asked for during static initialisation.
PathsState& State() {
    static PathsState state;
    return state;
}

// An empty string stays empty, so "no folder" never turns into the root "/".
std::string WithSlash(std::string dir) {
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir;
}

// Absolute and without "." or "..", so a later change of the current directory does not move it.
std::string AbsoluteDir(const std::string& path) {
    // From the current directory /home/a, "../b/./c" becomes "/home/b/c/". The clean-up works on
    // the text alone and does not look at symlinks. If the current directory cannot be read, the
    // path stays as given.
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    if (ec) absolute = path;
    return WithSlash(absolute.lexically_normal().string());
}

std::string ErrnoText(int err) {
    return std::generic_category().message(err);
}

std::string HomeDir() {
    const char* home = std::getenv("HOME");
    if (home && *home) return home;
    // The strings in entry point into this buffer, so pw_dir must be copied into the returned
    // string before the buffer goes away.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return {};
}

std::string DefaultUserDataDir() {
    // The XDG base directory rules say a relative value is invalid and must be ignored.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') return WithSlash(xdg) + GAME_FOLDER + "/";
    std::string home = HomeDir();
    // With neither HOME nor a password entry, the folder lands in the current directory.
    if (home.empty()) return AbsoluteDir(GAME_FOLDER);
    return WithSlash(home) + ".local/share/" + GAME_FOLDER + "/";
}

// Always returns false, so a caller can set the reason and fail in one statement. A null error
// drops the message.
bool Fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return false;
}

// 0 on success, else the errno of the failed write.
int WriteAll(int fd, std::string_view bytes) {
    // write may take fewer bytes than asked: if 6 of 10 go out, the remaining 4 go in the next
    // round. A call interrupted by a signal is simply retried.
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return 0;
}

} // namespace

std::string Paths::UserDataDir() {
    PathsState& state = State();
    std::string dir;
    std::string failure;
    {
        std::lock_guard lock(state.mutex);
        dir = state.userDataOverride.empty() ? DefaultUserDataDir() : state.userDataOverride;
        // Checked on every call (a stat when it exists), so a folder removed while running comes back.
        std::error_code ec;
        fs::create_directories(dir, ec);
        if (!ec && fs::is_directory(dir, ec)) return dir;
        // Only the last reported folder is remembered, so switching to a different failing folder
        // logs again.
        if (state.reportedUserDataDir != dir) {
            state.reportedUserDataDir = dir;
            failure = "Cannot create the user data folder " + dir + ": " +
                      (ec ? ec.message() : std::string("a file is in the way"));
        }
    }
    // Logged outside the lock: a log listener may well ask for a path.
    if (!failure.empty()) Log::Error(failure);
    // The path is returned even when the folder could not be created, so a caller learns of it
    // when its own file access fails.
    return dir;
}

void Paths::SetUserDataDir(const std::string& path) {
    PathsState& state = State();
    std::lock_guard lock(state.mutex);
    state.userDataOverride = path.empty() ? std::string() : AbsoluteDir(path);
}

std::string Paths::AssetsDir() {
    PathsState& state = State();
    {
        std::lock_guard lock(state.mutex);
        if (!state.assetsOverride.empty()) return state.assetsOverride;
        // A search that found nothing is cached too, so an assets folder added later is not
        // noticed without an override.
        if (state.assetsSearched) return state.foundAssetsDir;
    }
    // The search runs unlocked because ExecutableDir takes the same mutex.
    std::string start = ExecutableDir();
    std::string found = start.empty() ? std::string() : FindAssetsDirFrom(start);
    bool firstSearch = false;
    {
        std::lock_guard lock(state.mutex);
        // Two threads may both have searched. The first to get here stores its result, both return
        // that one, and only the first logs.
        if (!state.assetsSearched) {
            state.assetsSearched = true;
            state.foundAssetsDir = found;
            firstSearch = true;
        }
        found = state.foundAssetsDir;
    }
    if (firstSearch && found.empty())
        Log::Error("No assets folder found in " + (start.empty() ? std::string("(unknown)") : start) +
                   " or any folder above it; pass --assets <folder>");
    return found;
}

bool Paths::SetAssetsDir(const std::string& path) {
    PathsState& state = State();
    std::string dir = path.empty() ? std::string() : AbsoluteDir(path);
    {
        std::lock_guard lock(state.mutex);
        state.assetsOverride = dir;
    }
    std::error_code ec;
    return dir.empty() || fs::is_directory(dir, ec);
}

std::string Paths::FindAssetsDirFrom(const std::string& startDir) {
    std::error_code ec;
    // parent_path here only strips the trailing slash. From /opt/game/bin/ the loop tries
    // /opt/game/bin/assets, /opt/game/assets, /opt/assets and /assets, then stops because the
    // parent of "/" is itself.
    fs::path dir = fs::path(AbsoluteDir(startDir)).parent_path();
    while (true) {
        fs::path candidate = dir / "assets";
        if (fs::is_directory(candidate, ec)) return WithSlash(candidate.string());
        fs::path parent = dir.parent_path();
        if (parent == dir || parent.empty()) return {};
        dir = parent;
    }
}

std::string Paths::ExecutableDir() {
    PathsState& state = State();
    std::lock_guard lock(state.mutex);
    if (!state.executableRead) {
        std::error_code ec;
        fs::path exe = fs::read_symlink("/proc/self/exe", ec);
        state.executableDir = ec ? std::string() : WithSlash(exe.parent_path().string());
        state.executableRead = true;
    }
    return state.executableDir;
}

Paths::DataDirLock Paths::LockUserDataDir(std::string* error) {
    const std::string dir = UserDataDir();
    if (!CanWriteIn(dir, error)) return DataDirLock::Unavailable;
    const std::string path = dir + LOCK_FILE;
    PathsState& state = State();
    std::lock_guard lock(state.mutex);
    // flock conflicts even between two descriptors of one process, so locking the same file again
    // would report this process as another instance.
    if (state.lockFd >= 0 && state.lockPath == path) return DataDirLock::Held;
    // The lock belongs to the open descriptor, not to the file's existence, so a file left by an
    // earlier run blocks nothing. O_CLOEXEC keeps a program started by exec from inheriting the
    // lock.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        Fail(error, "cannot create " + path + ": " + ErrnoText(errno));
        return DataDirLock::Unavailable;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first, because close may overwrite errno.
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK) {
            Fail(error, "another instance is using the data folder " + dir);
            return DataDirLock::InUse;
        }
        Fail(error, "cannot lock " + path + ": " + ErrnoText(err));
        return DataDirLock::Unavailable;
    }
    // Closed by the process's end only: the lock lasts as long as the process.
    if (state.lockFd >= 0) ::close(state.lockFd);
    // After a change of folder, the old lock is given up only once the new one is held, so a
    // failed attempt keeps the old lock.
    state.lockFd = fd;
    state.lockPath = path;
    return DataDirLock::Held;
}

bool Paths::CanWriteIn(const std::string& folder, std::string* error) {
    std::error_code ec;
    const std::string dir = folder.empty() ? std::string(".") : folder;
    if (!fs::is_directory(dir, ec)) return Fail(error, dir + " is not a folder");
    std::string probe = WithSlash(dir) + ".write-test-XXXXXX";
    // mkostemp picks an unused name and writes it into probe, so no existing file is touched and
    // the unlink removes exactly this one.
    int fd = ::mkostemp(probe.data(), O_CLOEXEC);
    if (fd < 0) return Fail(error, "cannot write in " + dir + ": " + ErrnoText(errno));
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

void Paths::SetFaultsForTesting(const AtomicWriteFaults& faults) {
    PathsState& state = State();
    std::lock_guard lock(state.mutex);
    state.faults = faults;
}

AtomicWriteFaults Paths::FaultsForTesting() {
    PathsState& state = State();
    std::lock_guard lock(state.mutex);
    return state.faults;
}

bool WriteFileAtomically(const std::string& path, std::string_view contents, std::string* error) {
    const AtomicWriteFaults faults = Paths::FaultsForTesting();
    // A name of its own per write: two writers sharing one would write into each other's file.
    std::string tmp = path + ".tmp-XXXXXX";

    int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) return Fail(error, "Cannot create a temporary file for " + path + ": " + ErrnoText(errno));
    ::fchmod(fd, 0644);
    // Usable only until the rename succeeds: it removes the temporary file and reports the target
    // as unchanged. It reads fd by reference, so it sees when the descriptor is already closed.
    auto abandon = [&](const std::string& step, int err) {
        if (fd >= 0) ::close(fd);
        ::unlink(tmp.c_str());
        return Fail(error, "Cannot " + step + ": " + ErrnoText(err) + "; " + path + " is unchanged");
    };

    if (faults.failWrite) {
        // Half the bytes land first, as when the disk fills up part way.
        WriteAll(fd, contents.substr(0, contents.size() / 2));
        return abandon("write " + tmp, ENOSPC);
    }
    if (int err = WriteAll(fd, contents)) return abandon("write " + tmp, err);

    if (faults.failFsync) return abandon("flush " + tmp + " to disk", EIO);
    // The data must reach the disk before the rename, or a crash could leave the new name on an
    // incomplete file.
    if (::fsync(fd) != 0) return abandon("flush " + tmp + " to disk", errno);
    int closeResult = ::close(fd);
    // Keeps abandon from closing the number again, which another thread may have been given
    // meanwhile.
    fd = -1;
    if (closeResult != 0) return abandon("close " + tmp, errno);

    if (faults.failRename) return abandon("rename " + tmp + " to " + path, EIO);
    if (::rename(tmp.c_str(), path.c_str()) != 0) return abandon("rename " + tmp + " to " + path, errno);

    // Without this the rename itself may be lost in a crash, bringing back the old file.
    std::string dir = fs::path(path).parent_path().string();
    if (dir.empty()) dir = ".";
    int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // From here on the new contents are in place, so failures go through Fail instead of abandon.
    if (dirFd < 0)
        return Fail(error, "Wrote " + path + " but cannot open its folder to flush it: " + ErrnoText(errno));
    int syncResult = ::fsync(dirFd);
    int syncErr = errno;
    ::close(dirFd);
    if (syncResult != 0)
        return Fail(error, "Wrote " + path + " but cannot flush its folder to disk: " + ErrnoText(syncErr));
    return true;
}

} // namespace engine
