// Runs the frame-stepped routines of one scene: starts them (first step at once), resumes
// them after the frame's updates when their waits are over, and stops them with their host.
#pragma once

#include "engine/core/RecyclingPool.h"
#include "engine/core/Routine.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace engine {

class Component;

// Identifies a started routine; zero means none.
struct RoutineId {
    uint64_t value = 0;
    explicit operator bool() const { return value != 0; }
    bool operator==(const RoutineId&) const = default;
};

class RoutineScheduler {
public:
    RoutineScheduler();
    ~RoutineScheduler();
    RoutineScheduler(const RoutineScheduler&) = delete;
    RoutineScheduler& operator=(const RoutineScheduler&) = delete;

    // Starts `routine` on `host` and runs its first step before returning.
    RoutineId Start(Component* host, Routine routine);
    void Stop(RoutineId id);
    void StopAll(const Component* host);
    // Resumes every routine whose wait is over. Called once per frame after the updates.
    void ResumePass();
    bool IsRunning(RoutineId id) const;
    size_t Count() const;
    void Clear();

private:
    struct Entry {
        // Entries come and go with every routine: the pool keeps them.
        static void* operator new(std::size_t size) { return RecyclingPool::Allocate(size); }
        static void operator delete(void* entry, std::size_t size) noexcept {
            RecyclingPool::Release(entry, size);
        }

        uint64_t id = 0;
        const Component* host = nullptr;
        Routine root;
        // Wait state of the innermost routine: when it was handed over and when it ends.
        int64_t yieldFrame = 0;
        double wakeTime = 0;
        int depth = 0;
        bool running = false;
        bool dead = false;
        bool failed = false;
    };

    // Runs steps of one level of `entry` until it waits (true) or ends (false); a nested routine
    // it hands over runs its first step at once.
    bool Step(Entry& entry, Routine& routine);
    bool Advance(Entry& entry);
    static bool WaitOver(const Entry& entry, WaitInstruction& wait);
    void Compact();

    std::vector<std::unique_ptr<Entry>> entries_;
    // Where Compact moves the ended entries before destroying them; kept as long as entries_.
    std::vector<std::unique_ptr<Entry>> ended_;
    uint64_t nextId_ = 1;
    int passDepth_ = 0;
    bool needsCompact_ = false;
};

} // namespace engine
