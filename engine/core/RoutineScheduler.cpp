#include "engine/core/RoutineScheduler.h"

#include "engine/core/Time.h"

#include <algorithm>

namespace engine {

namespace {
constexpr int MAX_NESTING = 32;
}

RoutineScheduler::RoutineScheduler() = default;
RoutineScheduler::~RoutineScheduler() {
    Clear();
}

RoutineId RoutineScheduler::Start(Component* host, Routine routine) {
    if (!routine.Valid()) return {};
    auto owned = std::make_unique<Entry>();
    Entry& entry = *owned;
    entry.id = nextId_++;
    entry.host = host;
    entry.root = std::move(routine);
    entries_.push_back(std::move(owned));
    // As many may end in one frame as run: Compact then needs no more room than this.
    if (ended_.capacity() < entries_.capacity()) ended_.reserve(entries_.capacity());

    entry.running = true;
    bool alive = Step(entry, entry.root);
    entry.running = false;
    if (!alive) {
        entry.dead = true;
        needsCompact_ = true;
    }
    RoutineId id{entry.id};
    if (needsCompact_ && passDepth_ == 0) Compact();
    return id;
}

bool RoutineScheduler::Step(Entry& entry, Routine& routine) {
    for (;;) {
        bool alive = routine.MoveNext();
        if (entry.dead) return false;
        if (routine.Failed()) {
            entry.failed = true;
            return false;
        }
        if (!alive) return false;
        WaitInstruction& wait = routine.Current();
        if (wait.kind == WaitKind::Nested) {
            if (!wait.nested || !wait.nested->Valid()) continue;
            if (++entry.depth > MAX_NESTING) {
                entry.failed = true;
                return false;
            }
            bool childAlive = Step(entry, *wait.nested);
            --entry.depth;
            if (entry.dead || entry.failed) return false;
            if (childAlive) return true;
            // The nested routine ended inside this step: its parent goes on at once.
            continue;
        }
        entry.yieldFrame = Time::frameCount();
        if (wait.kind == WaitKind::GameSeconds)
            entry.wakeTime = static_cast<double>(Time::time()) + wait.seconds;
        else if (wait.kind == WaitKind::RealSeconds)
            entry.wakeTime = static_cast<double>(Time::unscaledTime()) + wait.seconds;
        return true;
    }
}

bool RoutineScheduler::WaitOver(const Entry& entry, WaitInstruction& wait) {
    // Nothing handed over in a frame resumes in that same frame, whatever the wait.
    if (entry.yieldFrame >= Time::frameCount()) return false;
    switch (wait.kind) {
    case WaitKind::None:
    case WaitKind::NextFrame:
    case WaitKind::Nested:
        return true;
    // The tolerance keeps float drift from costing a whole frame at exact multiples.
    case WaitKind::GameSeconds:
        return static_cast<double>(Time::time()) + 1e-5 >= entry.wakeTime;
    case WaitKind::RealSeconds:
        return static_cast<double>(Time::unscaledTime()) + 1e-5 >= entry.wakeTime;
    case WaitKind::Until:
        return !wait.predicate || wait.predicate();
    case WaitKind::While:
        return !wait.predicate || !wait.predicate();
    case WaitKind::Operation:
        return !wait.operation || wait.operation->isDone();
    }
    return true;
}

bool RoutineScheduler::Advance(Entry& entry) {
    Routine* chain[MAX_NESTING];
    int depth = 0;
    chain[depth++] = &entry.root;
    while (depth < MAX_NESTING) {
        WaitInstruction& wait = chain[depth - 1]->Current();
        if (wait.kind != WaitKind::Nested || !wait.nested || wait.nested->Done()) break;
        chain[depth++] = wait.nested.get();
    }
    if (!WaitOver(entry, chain[depth - 1]->Current())) return true;
    for (int level = depth - 1; level >= 0; --level) {
        entry.depth = level;
        bool alive = Step(entry, *chain[level]);
        if (entry.dead || entry.failed) return false;
        if (alive) return true;
        // This level ended; the routine that awaited it continues in the same pass.
    }
    return false;
}

void RoutineScheduler::ResumePass() {
    ++passDepth_;
    // Routines started during the pass are appended and skipped by the frame rule.
    for (size_t i = 0; i < entries_.size(); ++i) {
        Entry& entry = *entries_[i];
        if (entry.dead) continue;
        entry.running = true;
        bool alive = Advance(entry);
        entry.running = false;
        if (!alive) {
            entry.dead = true;
            needsCompact_ = true;
        }
    }
    --passDepth_;
    if (needsCompact_ && passDepth_ == 0) Compact();
}

void RoutineScheduler::Stop(RoutineId id) {
    for (auto& e : entries_)
        if (e->id == id.value && !e->dead) {
            e->dead = true;
            needsCompact_ = true;
        }
    if (passDepth_ == 0) Compact();
}

void RoutineScheduler::StopAll(const Component* host) {
    for (auto& e : entries_)
        if (e->host == host && !e->dead) {
            e->dead = true;
            needsCompact_ = true;
        }
    if (passDepth_ == 0) Compact();
}

bool RoutineScheduler::IsRunning(RoutineId id) const {
    for (const auto& e : entries_)
        if (e->id == id.value) return !e->dead;
    return false;
}

size_t RoutineScheduler::Count() const {
    return static_cast<size_t>(
        std::count_if(entries_.begin(), entries_.end(), [](const auto& e) { return !e->dead; }));
}

void RoutineScheduler::Compact() {
    if (!needsCompact_) return;
    needsCompact_ = false;
    // Move the ended entries out first: destroying a routine may stop or start others, and may
    // compact again (that inner call finds ended_ empty and uses a list of its own).
    std::vector<std::unique_ptr<Entry>> ended = std::move(ended_);
    ended_.clear();
    size_t keep = 0;
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i]->dead && !entries_[i]->running)
            ended.push_back(std::move(entries_[i]));
        else
            entries_[keep++] = std::move(entries_[i]);
    }
    entries_.resize(keep);
    ended.clear();
    if (ended.capacity() > ended_.capacity()) ended_ = std::move(ended);
}

void RoutineScheduler::Clear() {
    for (auto& e : entries_) e->dead = true;
    needsCompact_ = true;
    std::vector<std::unique_ptr<Entry>> all = std::move(entries_);
    entries_.clear();
    all.clear();
    needsCompact_ = false;
}

} // namespace engine
