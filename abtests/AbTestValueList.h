// The stored A/B draws as the registry reads them back: at position i, prefix + "_" + case of the
// test with index i, or an empty string where nothing was drawn. Shares the system service's list.
#pragma once

#include "abtests/AbTestEntry.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Pelkin::HyperCasual {

class AbTestValueList {
public:
    using Values = std::shared_ptr<const std::vector<std::string>>;

    AbTestValueList() = default;
    // Keeps the list itself, not a copy; null means no list.
    explicit AbTestValueList(Values values) : values(std::move(values)) {}

    const Values& GetValues() const { return values; }

    // Null when there is no list or the index lies outside it.
    const std::string* GetTestGroupRawValue(int index) const;
    // The case stored at `index` for the test named `prefix`; false (and `value` empty) when the slot
    // is empty or holds another test's draw.
    bool TryGetTestGroupStringValue(std::string& value, int index, std::string_view prefix) const;
    bool HasTestGroupValue(const AbTestEntry& entry) const;

    std::string GetTestGroupStringValue(int index, std::string_view prefix,
                                        std::string_view defaultValue) const;
    // The case, or the entry's first value (empty when it has none).
    std::string GetTestGroupStringValue(const AbTestEntry& entry) const;
    // The case, or `defaultValue`, also when `entry` is null.
    std::string GetTestGroupStringValue(const AbTestEntry* entry, std::string_view defaultValue) const;

    bool GetTestGroupBoolValue(int index, std::string_view prefix, bool defaultValue) const;
    bool GetTestGroupBoolValue(const AbTestEntry& entry) const;
    bool GetTestGroupBoolValue(const AbTestEntry* entry, bool defaultValue) const;

    int GetTestGroupIntValue(int index, std::string_view prefix, int defaultValue) const;
    int GetTestGroupIntValue(const AbTestEntry& entry) const;
    int GetTestGroupIntValue(const AbTestEntry* entry, int defaultValue) const;

    // "on" is true and "off" false, in any letter case; anything else (and empty) gives the default.
    static bool ToBool(std::string_view value, bool defaultValue);
    // A decimal integer with an optional sign and surrounding white space; anything else, or a number
    // that does not fit an int, gives the default.
    static int ToInt(std::string_view value, int defaultValue);

private:
    Values values;
};

} // namespace Pelkin::HyperCasual
