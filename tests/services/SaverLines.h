// What the saver child says, and when to kill it. The saver writes "B <record>" before each save
// and "D <microseconds>" when the save returned, with the time the save took. Kills are aimed at a
// random point of a save just begun, scaled by how long its saves take, so that about as many land
// inside a save on a crowded machine as on an idle one.
#pragma once

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <random>
#include <string>
#include <sys/types.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace saver {

// The saver's side: the line that ends a save, with its duration.
inline std::string DoneLine(std::chrono::steady_clock::duration took) {
    return "D " + std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(took).count());
}

// The last record the saver finished storing, and the one it was storing when killed.
struct Lines {
    std::string lastSaved;
    std::string pending;
    int saves = 0;
    int begun = 0;
    std::vector<long> saveMicroseconds;
    std::string buffer;

    // False at end of input.
    bool Read(int fd, int timeoutMs) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) return true;
        char chunk[65536];
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n <= 0) return false;
        buffer.append(chunk, static_cast<size_t>(n));
        for (size_t end; (end = buffer.find('\n')) != std::string::npos; buffer.erase(0, end + 1)) {
            const std::string line = buffer.substr(0, end);
            if (line.rfind("B ", 0) == 0) {
                pending = line.substr(2);
                ++begun;
            } else if (line.rfind("D", 0) == 0) {
                lastSaved = pending;
                pending.clear();
                ++saves;
                if (line.size() > 2) saveMicroseconds.push_back(std::atol(line.c_str() + 2));
            }
        }
        return true;
    }
};

// Picks each kill's moment from the save times seen so far over every trial.
class KillClock {
public:
    explicit KillClock(unsigned seed) : random(seed) {}

    // Waits for the saver's first finished save and for the next save to begin, then kills it a
    // random share of a save's time later (up to one and a half). False, the child killed all the
    // same, if it never got there.
    bool KillDuringASave(pid_t child, int fd, Lines& lines) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        bool open = true;
        while (open && lines.saves == 0 && std::chrono::steady_clock::now() < deadline)
            open = lines.Read(fd, 50);
        const int begunBefore = lines.begun;
        while (open && (lines.begun == begunBefore || lines.pending.empty()) &&
               std::chrono::steady_clock::now() < deadline)
            open = lines.Read(fd, 50);
        if (lines.saves == 0 || lines.begun == begunBefore || lines.pending.empty()) {
            ::kill(child, SIGKILL);
            return false;
        }
        seen.insert(seen.end(), lines.saveMicroseconds.begin(), lines.saveMicroseconds.end());
        lines.saveMicroseconds.clear();
        std::this_thread::sleep_for(std::chrono::microseconds(
            std::uniform_int_distribution<long>(0, MedianMicroseconds() * 3 / 2)(random)));
        ::kill(child, SIGKILL);
        return true;
    }

    long MedianMicroseconds() {
        if (seen.empty()) return 2000;
        auto middle = seen.begin() + static_cast<std::ptrdiff_t>(seen.size() / 2);
        std::nth_element(seen.begin(), middle, seen.end());
        return std::max(*middle, 20L);
    }

    std::mt19937& Random() { return random; }

private:
    std::mt19937 random;
    std::vector<long> seen;
};

// Trials go on past the asked number while too few kills landed inside a save (a crowded machine
// can still delay the reading of a save's start), up to four times as many.
inline bool MoreTrials(int trial, int trials, int killedInFlight) {
    return trial < trials || (killedInFlight <= trials / 4 && trial < 4 * trials);
}

} // namespace saver
