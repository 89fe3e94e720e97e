// SQLite allocates through the engine's free lists (sdk/SqliteMemory), which take new blocks with
// operator new: the counting operator new of CountingNew.h sees each block that really comes from
// the heap. Include it beside CountingNew.h in a benchmark's main file.
#pragma once

#include "CountingNew.h"

#include "sdk/SqliteMemory.h"

namespace bench {

// False when SQLite's allocator is not the engine's: its mallocs would go uncounted then.
inline bool SqliteAllocationsCounted() {
    return sdk::SqliteMemory::Installed();
}

} // namespace bench
