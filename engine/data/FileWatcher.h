// Watches a folder tree through inotify for files written or moved into place, for hot reload of
// assets while the game runs. Polled once a frame without blocking; a poll that finds nothing
// allocates nothing. Linux only.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

class FileWatcher {
public:
    FileWatcher() = default;
    ~FileWatcher();
    FileWatcher(const FileWatcher&) = delete;
    FileWatcher& operator=(const FileWatcher&) = delete;

    // Watches `folder` and every folder below it, including folders made later. False with the reason
    // in `error`; a watcher watches one tree, so a second call is refused.
    bool Watch(const std::string& folder, std::string& error);
    bool Watching() const { return fd_ >= 0; }
    // Files written (closed after writing) or moved into the tree since the last poll, relative to the
    // watched folder with '/' separators, each once, in the order first seen. Never blocks.
    const std::vector<std::string>& Poll();

private:
    void AddTree(const std::string& relative);
    void AddFolder(const std::string& relative);
    // Notes a changed file once per poll.
    void Add(std::string relative);

    int fd_ = -1;
    std::string root_;
    // Watch descriptor to its folder relative to the root ("" for the root, else ending in '/').
    std::unordered_map<int, std::string> folders_;
    std::vector<std::string> changed_;
    // Big enough for many events at once; the kernel never splits one.
    alignas(8) char buffer_[16 * 1024];
};

} // namespace engine
