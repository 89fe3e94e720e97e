#include "abtests/AbTestsBase.h"

#include "engine/core/Log.h"

namespace Pelkin::HyperCasual {

AbTestEntries AbTestsBase::CreateEntries() {
    entries.clear();
    OnCreateEntries();
    return ExtractActiveEntries();
}

AbTestEntries AbTestsBase::ExtractActiveEntries() const {
    // 1. The largest index in use.
    int m = -1;
    for (const AbTestEntry& entry : entries)
        if (entry.Index() > m) m = entry.Index();

    // 2. An index out of range is a configuration bug: rather than cut the list, no test runs.
    if (m >= MAX_INDEX) {
        engine::Log::Exception("AB Test index over 100. BUG!");
        m = -1;
    }

    // 3. Empty slots.
    AbTestEntries slots(static_cast<size_t>(m + 1));

    // 4. The first live test keeps its slot; a test with fewer than two cases only fills a gap.
    for (const AbTestEntry& entry : entries) {
        if (entry.Index() < 0 || entry.Index() >= static_cast<int>(slots.size())) continue;
        std::optional<AbTestEntry>& slot = slots[static_cast<size_t>(entry.Index())];
        if (!slot || slot->Values().size() < 2) {
            slot = entry;
            continue;
        }
        if (entry.Values().size() < 2) continue;
        engine::Log::Exception("AB Test Index Duplication: " + std::to_string(entry.Index()) + ": " +
                               slot->Prefix() + " and " + entry.Prefix() +
                               " values:" + std::to_string(entry.Values().size()));
    }

    // 5. The slot table.
    std::string message = "[Active AB Tests]";
    for (size_t i = 0; i < slots.size(); ++i)
        message += "\n" + std::to_string(i) + "\t" + (slots[i] ? slots[i]->Prefix() : std::string());
    engine::Log::Info(message);

    // 6.
    return slots;
}

const AbTestEntry* AbTestsBase::FindEntry(std::string_view prefix) const {
    for (const AbTestEntry& entry : entries)
        if (entry.Prefix() == prefix) return &entry;
    return nullptr;
}

void AbTestsBase::ReportUnknownName(const std::string& prefix) const {
    engine::Log::Exception("AbTestsBase.Set(): '" + prefix + "' names no A/B test.");
}

void AbTestsBase::Add(AbTestEntry entry) {
    if (FindEntry(entry.Prefix())) {
        engine::Log::Exception("AbTestsBase.Set(): an A/B test named '" + entry.Prefix() +
                               "' has already been added.");
        return;
    }
    entries.push_back(std::move(entry));
}

} // namespace Pelkin::HyperCasual
