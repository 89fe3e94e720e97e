/*
 * Turns a stored draw back into its case, and the case into a string, bool or int. The getters all
 * rely on TryGetTestGroupStringValue to check slot and name; the typed ones then convert with
 * ToBool or ToInt, where text that doesn't convert gives the default too. Getters that take an
 * entry by reference fall back on its first value, the others on the caller's default.
 */
#include "abtests/AbTestValueList.h"

#include <cctype>
#include <climits>
#include <cstdint>

namespace Pelkin::HyperCasual {

namespace {

// Matches the space and the codes 9 to 13, tab to carriage return, whatever the locale.
bool IsBlank(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

} // namespace

const std::string* AbTestValueList::GetTestGroupRawValue(int index) const {
    if (!values || index < 0 || static_cast<size_t>(index) >= values->size()) return nullptr;
    // Points into the shared list, so it is valid only while that list lives.
    return &(*values)[static_cast<size_t>(index)];
}

bool AbTestValueList::TryGetTestGroupStringValue(std::string& value, int index,
                                                 std::string_view prefix) const {
    value.clear();
    const std::string* raw = GetTestGroupRawValue(index);
    if (!raw) return false;
    // The draw binds by index and name together, so a reused index never hands over another test's case.
    const std::string_view stored = *raw;
    // The length test comes first because it makes reading stored[prefix.size()] valid. With the
    // prefix "Sound", "Sound_Current" passes, while "SoundX_Current" fails on the X where the
    // underscore belongs.
    if (stored.size() <= prefix.size() || stored.substr(0, prefix.size()) != prefix ||
        stored[prefix.size()] != '_')
        return false;
    // Nothing after the underscore, as in "Sound_", gives true with an empty value.
    value = stored.substr(prefix.size() + 1);
    return true;
}

bool AbTestValueList::HasTestGroupValue(const AbTestEntry& entry) const {
    std::string value;
    return TryGetTestGroupStringValue(value, entry.Index(), entry.Prefix());
}

std::string AbTestValueList::GetTestGroupStringValue(int index, std::string_view prefix,
                                                     std::string_view defaultValue) const {
    std::string value;
    if (TryGetTestGroupStringValue(value, index, prefix)) return value;
    return std::string(defaultValue);
}

std::string AbTestValueList::GetTestGroupStringValue(const AbTestEntry& entry) const {
    std::string value;
    if (TryGetTestGroupStringValue(value, entry.Index(), entry.Prefix())) return value;
    return entry.Values().empty() ? std::string() : entry.Values().front();
}

std::string AbTestValueList::GetTestGroupStringValue(const AbTestEntry* entry,
                                                     std::string_view defaultValue) const {
    if (!entry) return std::string(defaultValue);
    return GetTestGroupStringValue(entry->Index(), entry->Prefix(), defaultValue);
}

bool AbTestValueList::GetTestGroupBoolValue(int index, std::string_view prefix, bool defaultValue) const {
    std::string value;
    // The result can be ignored: a failed lookup leaves value empty, and ToBool answers empty text
    // with the default.
    TryGetTestGroupStringValue(value, index, prefix);
    return ToBool(value, defaultValue);
}

bool AbTestValueList::GetTestGroupBoolValue(const AbTestEntry& entry) const {
    // With no draw, an entry made by CreateBool reads as true, since "on" is its first value.
    // False is the answer for other words and for an entry without values.
    return ToBool(GetTestGroupStringValue(entry), false);
}

bool AbTestValueList::GetTestGroupBoolValue(const AbTestEntry* entry, bool defaultValue) const {
    if (!entry) return defaultValue;
    return GetTestGroupBoolValue(entry->Index(), entry->Prefix(), defaultValue);
}

int AbTestValueList::GetTestGroupIntValue(int index, std::string_view prefix, int defaultValue) const {
    std::string value;
    TryGetTestGroupStringValue(value, index, prefix);
    return ToInt(value, defaultValue);
}

int AbTestValueList::GetTestGroupIntValue(const AbTestEntry& entry) const {
    return ToInt(GetTestGroupStringValue(entry), 0);
}

int AbTestValueList::GetTestGroupIntValue(const AbTestEntry* entry, int defaultValue) const {
    if (!entry) return defaultValue;
    return GetTestGroupIntValue(entry->Index(), entry->Prefix(), defaultValue);
}

bool AbTestValueList::ToBool(std::string_view value, bool defaultValue) {
    if (value.empty()) return defaultValue;
    std::string lower(value);
    // The unsigned char cast is needed because std::tolower is undefined for negative char values.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "on") return true;
    if (lower == "off") return false;
    return defaultValue;
}

// Trims blanks, takes one sign, then reads digits to the end: " -12 " becomes "-12", the magnitude
// grows from 1 to 12, and the result is -12. "12a" gives the default.
int AbTestValueList::ToInt(std::string_view value, int defaultValue) {
    size_t begin = 0;
    size_t end = value.size();
    while (begin < end && IsBlank(value[begin])) ++begin;
    while (end > begin && IsBlank(value[end - 1])) --end;
    bool negative = false;
    if (begin < end && (value[begin] == '+' || value[begin] == '-')) {
        negative = value[begin] == '-';
        ++begin;
    }
    // Covers empty text, blanks alone and a sign without digits.
    if (begin == end) return defaultValue;
    // Accumulated as a magnitude so that INT_MIN, whose magnitude exceeds INT_MAX, still reads.
    const int64_t limit = negative ? -static_cast<int64_t>(INT_MIN) : INT_MAX;
    int64_t magnitude = 0;
    for (size_t i = begin; i < end; ++i) {
        const char c = value[i];
        if (c < '0' || c > '9') return defaultValue;
        magnitude = magnitude * 10 + (c - '0');
        // Testing after each digit keeps the sum small: it was at most 2147483648 before, so the
        // next step stays far inside int64_t.
        if (magnitude > limit) return defaultValue;
    }
    return static_cast<int>(negative ? -magnitude : magnitude);
}

} // namespace Pelkin::HyperCasual
