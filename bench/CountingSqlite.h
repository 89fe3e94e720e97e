// SQLite allocates through the engine's free lists (sdk/SqliteMemory), which take new blocks with
// operator new: the counting operator new of CountingNew.h sees each block that really comes from
// the heap. Include it beside CountingNew.h in a benchmark's main file.
#pragma once

#include "CountingBullet.h"
#include "CountingNew.h"

#include "engine/core/Log.h"
#include "sdk/SqliteMemory.h"

namespace bench {

// False when SQLite's allocator is not the engine's: its mallocs would go uncounted then.
inline bool SqliteAllocationsCounted() {
    return sdk::SqliteMemory::Installed();
}

// Logs which library would allocate uncounted and returns false, or returns true: a benchmark's
// main checks this before it counts.
inline bool LibraryAllocationsCounted() {
    if (!SqliteAllocationsCounted()) {
        engine::Log::Error(
            "SQLite does not allocate through the engine's free lists: its allocations would go uncounted");
        return false;
    }
    if (!BulletAllocationsCounted()) {
        engine::Log::Error(
            "Bullet does not allocate through the engine's free lists: its allocations would go uncounted");
        return false;
    }
    return true;
}

} // namespace bench
