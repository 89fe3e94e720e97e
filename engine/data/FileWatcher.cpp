/*
 * Turns inotify events from a folder tree into a list of changed file paths. inotify watches
 * single folders, so AddTree sets one watch per folder and folders_ maps each descriptor back to
 * its relative path, which Poll joins with the name in the event. Watch has to succeed before Poll
 * reports anything, and Poll extends the set as new folders appear. The returned list is a member
 * that the next Poll clears.
 */
#include "engine/data/FileWatcher.h"

#include "engine/core/Log.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/inotify.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace engine {
namespace {

// Editors save in place (close after write) or write a copy and rename it over the file (moved to).
constexpr uint32_t FILE_EVENTS = IN_CLOSE_WRITE | IN_MOVED_TO;
// IN_CREATE is there for new folders; Poll ignores it for plain files, which count once they are
// closed.
constexpr uint32_t FOLDER_EVENTS = FILE_EVENTS | IN_CREATE | IN_ONLYDIR;

} // namespace

FileWatcher::~FileWatcher() {
    if (fd_ >= 0) close(fd_);
}

bool FileWatcher::Watch(const std::string& folder, std::string& error) {
    if (fd_ >= 0) return error = "already watching " + root_, false;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return error = folder + " is not a folder", false;
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) return error = std::string("inotify: ") + std::strerror(errno), false;
    root_ = folder;
    if (root_.back() != '/') root_ += '/';
    AddTree("");
    // AddFolder only logs a failure, so an empty map is the sign that not even the root is
    // watched. Resetting fd_ allows another attempt.
    if (folders_.empty()) {
        error = "cannot watch " + folder + ": " + std::strerror(errno);
        close(fd_);
        fd_ = -1;
        return false;
    }
    return true;
}

void FileWatcher::AddFolder(const std::string& relative) {
    const int wd = inotify_add_watch(fd_, (root_ + relative).c_str(), FOLDER_EVENTS);
    if (wd < 0) {
        Log::Warning("file watcher: cannot watch " + root_ + relative + ": " + std::strerror(errno));
        return;
    }
    // The kernel returns the same descriptor for a folder already watched, so repeats just rewrite
    // the entry.
    folders_[wd] = relative;
}

void FileWatcher::AddTree(const std::string& relative) {
    AddFolder(relative);
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root_ + relative, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code typeError;
        // Linked folders get no watch.
        if (it->is_directory(typeError) && !it->is_symlink(typeError))
            AddFolder(fs::relative(it->path(), root_).generic_string() + "/");
    }
}

void FileWatcher::Add(std::string relative) {
    if (std::find(changed_.begin(), changed_.end(), relative) == changed_.end())
        changed_.push_back(std::move(relative));
}

const std::vector<std::string>& FileWatcher::Poll() {
    changed_.clear();
    if (fd_ < 0) return changed_;
    for (;;) {
        const ssize_t length = read(fd_, buffer_, sizeof buffer_);
        // On the non-blocking descriptor an empty queue reads as an error, which ends the loop.
        if (length <= 0) break;
        for (ssize_t at = 0; at < length;) {
            inotify_event event;
            std::memcpy(&event, buffer_ + at, sizeof event);
            const char* name = buffer_ + at + sizeof event;
            // Records vary in length: a fixed header, then event.len bytes of padded name.
            at += static_cast<ssize_t>(sizeof event + event.len);
            // The kernel has dropped this watch, for example because the folder was deleted.
            if (event.mask & IN_IGNORED) {
                folders_.erase(event.wd);
                continue;
            }
            auto folder = folders_.find(event.wd);
            if (folder == folders_.end() || event.len == 0) continue;
            std::string relative = folder->second + name;
            if (event.mask & IN_ISDIR) {
                // Files written into a new folder before its watch was added would be missed: pick
                // up what is already there.
                if (event.mask & (IN_CREATE | IN_MOVED_TO)) {
                    AddTree(relative + "/");
                    std::error_code ec;
                    for (auto it = fs::recursive_directory_iterator(root_ + relative, ec);
                         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
                        if (it->is_regular_file(ec)) Add(fs::relative(it->path(), root_).generic_string());
                }
                continue;
            }
            if (event.mask & FILE_EVENTS) Add(std::move(relative));
        }
    }
    return changed_;
}

} // namespace engine
