// Base of a game's A/B test registry: the game registers its tests with Set, and the base turns
// them into the active entries, one per slot, that the system service draws cases for.
#pragma once

#include "abtests/AbTestEntry.h"
#include "abtests/AbTestValueList.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Pelkin::HyperCasual {

// One member of a test-name enumeration. An enumeration E used with Set<E> lists its members through
// `std::span<const EnumMember<E>> EnumMembers(E)`, found by argument-dependent lookup.
template <class E>
struct EnumMember {
    std::string_view name;
    E value;
};

template <class E>
std::optional<E> ParseEnumName(std::string_view name) {
    for (const EnumMember<E>& member : EnumMembers(E{}))
        if (member.name == name) return member.value;
    return std::nullopt;
}

// Empty for a value that is no member.
template <class E>
std::string_view EnumName(E value) {
    for (const EnumMember<E>& member : EnumMembers(E{}))
        if (member.value == value) return member.name;
    return {};
}

class AbTestsBase {
public:
    // Slots are numbered below this.
    static constexpr int MAX_INDEX = 100;

    virtual ~AbTestsBase() = default;

    virtual void FetchAssigned(const AbTestValueList& values) = 0;
    virtual void OnCreateEntries() = 0;

    // Registers the tests afresh and returns the active entries.
    AbTestEntries CreateEntries();
    AbTestEntries ExtractActiveEntries() const;

    // Registered tests in registration order.
    const std::vector<AbTestEntry>& Entries() const { return entries; }
    // Null when no test is registered under `prefix`.
    const AbTestEntry* FindEntry(std::string_view prefix) const;

protected:
    // The index is the value of EnumType's member named `prefix`. Failures are logged as exceptions
    // and register nothing.
    template <class EnumType>
    void Set(const std::string& prefix, std::vector<std::string> values) {
        std::optional<EnumType> member = ParseEnumName<EnumType>(prefix);
        if (!member) return ReportUnknownName(prefix);
        Add(AbTestEntry(static_cast<int>(*member), prefix, std::move(values)));
    }

private:
    void ReportUnknownName(const std::string& prefix) const;
    void Add(AbTestEntry entry);

    // By prefix, in registration order.
    std::vector<AbTestEntry> entries;
};

} // namespace Pelkin::HyperCasual
