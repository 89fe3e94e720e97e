/*
 * Checks how registered A/B tests become a slot list addressed by index, and how drawn values are
 * read back by index and name. The registry tests hand registrations to a small subclass, whose
 * hook replays them when CreateEntries runs, then compare the returned slots and the captured log.
 * The value tests skip the registry and wrap plain strings in an AbTestValueList. Both halves rest
 * on a test's index being its position in the list. A stored string belongs to a test when it
 * starts with the test's name and an underscore.
 */
#include "abtests/AbTestsBase.h"

#include "engine/core/LogCapture.h"

#include <gtest/gtest.h>

#include <array>

using namespace Pelkin::HyperCasual;

namespace {

// Two names share slot 0 so that duplicates can be registered.
enum class Slot { A0 = 0, B0 = 0, C1 = 1, D2 = 2, E3 = 3, F99 = 99, G100 = 100, H150 = 150, Neg = -1 };

// Registrations give their test as text, so this table ties a name to an index. A0 and B0 need
// rows of their own: as enumerators they are equal, and the text alone tells them apart.
constexpr std::array<EnumMember<Slot>, 9> SLOT_NAMES{{{"A0", Slot::A0},
                                                      {"B0", Slot::B0},
                                                      {"C1", Slot::C1},
                                                      {"D2", Slot::D2},
                                                      {"E3", Slot::E3},
                                                      {"F99", Slot::F99},
                                                      {"G100", Slot::G100},
                                                      {"H150", Slot::H150},
                                                      {"Neg", Slot::Neg}}};
// The parameter has no name because its type alone matters: it picks this overload for Slot. The
// returned span views the static table, so it stays valid after the call.
std::span<const EnumMember<Slot>> EnumMembers(Slot) {
    return SLOT_NAMES;
}

struct Registration {
    std::string prefix;
    int valueCount;
};

class TestRegistry : public AbTestsBase {
public:
    // Read again on each build, so a test can replace the list between two CreateEntries calls on
    // one registry.
    std::vector<Registration> registrations;
    int fetched = 0;

    // Registers in list order, which decides who comes first when two tests want the same slot.
    // {"A0", 2} registers A0 with the values A0v0 and A0v1; a count of 0 registers it with none.
    void OnCreateEntries() override {
        for (const Registration& r : registrations) {
            std::vector<std::string> values;
            for (int i = 0; i < r.valueCount; ++i) values.push_back(r.prefix + "v" + std::to_string(i));
            Set<Slot>(r.prefix, values);
        }
    }
    void FetchAssigned(const AbTestValueList&) override { ++fetched; }
};

// Flattens the slots to text so that one comparison covers both length and contents: A0, null,
// null, E3 becomes "A0", "-", "-", "E3".
std::vector<std::string> SlotPrefixes(const AbTestEntries& slots) {
    std::vector<std::string> prefixes;
    for (const auto& slot : slots) prefixes.push_back(slot ? slot->Prefix() : "-");
    return prefixes;
}

// The 99 empty slots take positions 0 to 98, which puts F99 at position 99 and makes the length
// 100.
std::vector<std::string> SlotsUpTo99() {
    std::vector<std::string> slots(99, "-");
    slots.push_back("F99");
    return slots;
}

struct ActiveCase {
    const char* label;
    std::vector<Registration> registrations;
    // "-" marks an empty slot.
    std::vector<std::string> slots;
    // Text that must be logged as an exception exactly once; null means the row must log no
    // exception.
    const char* exception;
};

// The list is one longer than the largest index, so E3 with C1 gives four slots in whichever order
// they come. An index of 100 or more empties the whole result, not just its own slot. When two
// tests share a slot, one with a single value gives way silently to one with several; two with
// several values keep the first and log the second.
TEST(AbTestsBaseTest, CreateEntries_AppliesTheIndexRules) {
    const std::vector<ActiveCase> cases = {
        {"dense", {{"A0", 2}, {"C1", 2}}, {"A0", "C1"}, nullptr},
        {"gaps are empty slots", {{"A0", 2}, {"E3", 2}}, {"A0", "-", "-", "E3"}, nullptr},
        {"largest index sets the length", {{"E3", 2}, {"C1", 2}}, {"-", "C1", "-", "E3"}, nullptr},
        {"index 99 is in range", {{"F99", 2}}, SlotsUpTo99(), nullptr},
        {"index 100 disables all", {{"A0", 2}, {"G100", 2}}, {}, "AB Test index over 100. BUG!"},
        {"larger index disables all", {{"H150", 2}, {"C1", 2}}, {}, "AB Test index over 100. BUG!"},
        {"negative index never active", {{"Neg", 2}, {"D2", 2}}, {"-", "-", "D2"}, nullptr},
        {"first live test keeps the slot",
         {{"A0", 2}, {"B0", 3}},
         {"A0"},
         "AB Test Index Duplication: 0: A0 and B0 values:3"},
        {"one-value test yields to a later live test", {{"A0", 1}, {"B0", 2}}, {"B0"}, nullptr},
        {"one-value test does not displace a live test", {{"A0", 2}, {"B0", 1}}, {"A0"}, nullptr},
        {"valueless test passed on in a free slot", {{"A0", 0}}, {"A0"}, nullptr},
        {"nothing registered", {}, {}, nullptr},
    };
    for (const ActiveCase& c : cases) {
        SCOPED_TRACE(c.label);
        TestRegistry registry;
        registry.registrations = c.registrations;
        // Has to exist before CreateEntries, because that call does the logging the row checks.
        engine::LogCapture log;
        AbTestEntries slots = registry.CreateEntries();
        EXPECT_EQ(SlotPrefixes(slots), c.slots);
        if (c.exception) {
            EXPECT_EQ(log.Count(engine::LogType::Exception, c.exception), 1);
        } else {
            EXPECT_EQ(log.Count(engine::LogType::Exception), 0);
        }
        // The prefixes show who sits in a slot; this also checks that the entry's own index agrees
        // with its position. Empty slots are null and must be skipped.
        for (size_t i = 0; i < slots.size(); ++i)
            if (slots[i]) {
                EXPECT_EQ(slots[i]->Index(), static_cast<int>(i));
            }
    }
}

TEST(AbTestsBaseTest, ExtractActiveEntries_LogsEverySlotWithItsPrefix) {
    TestRegistry registry;
    registry.registrations = {{"A0", 2}, {"E3", 2}};
    engine::LogCapture log;
    registry.CreateEntries();
    ASSERT_EQ(log.Count(engine::LogType::Info, "[Active AB Tests]"), 1);
    EXPECT_TRUE(log.Has(engine::LogType::Info, "[Active AB Tests]\n0\tA0\n1\t\n2\t\n3\tE3"));

    // The index is out of range, so no slots remain and the header stands alone. The last message
    // is taken because the exception about the index is logged before it.
    registry.registrations = {{"G100", 2}};
    engine::LogCapture outOfRange;
    registry.CreateEntries();
    EXPECT_EQ(outOfRange.messages.back().text, "[Active AB Tests]");
}

// The second C1 has three values and the first has two, so the value counts below tell which
// registration survived.
TEST(AbTestsBaseTest, Set_UnknownOrRepeatedNameIsLoggedAndTheFirstRegistrationStays) {
    TestRegistry registry;
    registry.registrations = {{"C1", 2}, {"Nope", 2}, {"C1", 3}};
    engine::LogCapture log;
    AbTestEntries slots = registry.CreateEntries();
    EXPECT_EQ(log.Count(engine::LogType::Exception, "Nope"), 1);
    EXPECT_EQ(log.Count(engine::LogType::Exception, "C1"), 1);
    ASSERT_EQ(registry.Entries().size(), 1u);
    EXPECT_EQ(registry.Entries()[0].Values().size(), 2u);
    EXPECT_EQ(registry.FindEntry("Nope"), nullptr);
    // C1 has index 1, so the list holds an empty slot 0 and then C1.
    ASSERT_EQ(slots.size(), 2u);
    EXPECT_EQ(slots[1]->Values().size(), 2u);

    // Building again starts from an empty registry: no duplicates from the first build.
    registry.registrations = {{"C1", 2}};
    engine::LogCapture rebuilt;
    registry.CreateEntries();
    EXPECT_EQ(rebuilt.Count(engine::LogType::Exception), 0);
    EXPECT_EQ(registry.Entries().size(), 1u);
}

// The order matters: the first value is what a read falls back to when nothing was drawn, so "on"
// is the default of such a flag.
TEST(AbTestEntryTest, CreateBool_HasOnThenOff) {
    AbTestEntry entry = AbTestEntry::CreateBool(4, "Flag");
    EXPECT_EQ(entry.Index(), 4);
    EXPECT_EQ(entry.Prefix(), "Flag");
    EXPECT_EQ(entry.Values(), (std::vector<std::string>{"on", "off"}));
}

AbTestValueList ListOf(std::vector<std::string> values) {
    return AbTestValueList(std::make_shared<const std::vector<std::string>>(std::move(values)));
}

// The value is what follows the name and the first underscore after it: "LevelTable_V14_2" read as
// LevelTable gives "V14_2", later underscores included. Read as "Level" it fails, since the next
// character is T and not an underscore.
TEST(AbTestValueListTest, TryGetTestGroupStringValue_BindsByIndexAndName) {
    struct Case {
        const char* label;
        std::vector<std::string> stored;
        int index;
        const char* prefix;
        bool found;
        const char* value;
    };
    const std::vector<Case> cases = {
        {"own draw", {"LevelTable_V14_2"}, 0, "LevelTable", true, "V14_2"},
        {"other test's name", {"LevelTable_V14_2"}, 0, "Vibration", false, ""},
        {"name is a prefix of the stored name", {"LevelTable_V14_2"}, 0, "Level", false, ""},
        {"stored name without separator", {"LevelTable"}, 0, "LevelTable", false, ""},
        {"empty case", {"LevelTable_"}, 0, "LevelTable", true, ""},
        {"empty stored string", {"", "Vibration_UI_on"}, 0, "LevelTable", false, ""},
        {"second position", {"", "Vibration_UI_on"}, 1, "Vibration", true, "UI_on"},
        {"index beyond the list", {"LevelTable_V14_2"}, 1, "LevelTable", false, ""},
        {"negative index", {"LevelTable_V14_2"}, -1, "LevelTable", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Starts non-empty to show that a failed read clears the output instead of leaving the old
        // text in it.
        std::string value = "stale";
        EXPECT_EQ(ListOf(c.stored).TryGetTestGroupStringValue(value, c.index, c.prefix), c.found);
        EXPECT_EQ(value, c.value);
    }
    std::string value = "stale";
    EXPECT_FALSE(AbTestValueList().TryGetTestGroupStringValue(value, 0, "LevelTable"));
    EXPECT_EQ(value, "");
    EXPECT_EQ(AbTestValueList().GetTestGroupRawValue(0), nullptr);
}

// The string is added after the list was built, so it can be found only if both use the same
// vector.
TEST(AbTestValueListTest, SharesTheStoredListInsteadOfCopyingIt) {
    auto stored = std::make_shared<std::vector<std::string>>();
    AbTestValueList list(stored);
    stored->push_back("Flag_off");
    EXPECT_TRUE(list.HasTestGroupValue(AbTestEntry::CreateBool(0, "Flag")));
}

// Reads given an entry by reference fall back to its first value. Reads given a pointer, or an
// index and a name, return the caller's default instead, also for a null pointer.
TEST(AbTestValueListTest, EntryReads_FallBackToFirstValueOrGivenDefault) {
    const AbTestEntry flag = AbTestEntry::CreateBool(0, "Flag");
    const AbTestEntry count(1, "Count", {"7", "8"});
    const AbTestEntry empty(2, "Empty", {});
    // The odd case and the spaces are deliberate: string reads return them untouched, while the
    // bool read ignores case and the int read ignores surrounding spaces.
    const AbTestValueList drawn = ListOf({"Flag_OFF", "Count_ 42 "});
    const AbTestValueList blank = ListOf({"", ""});

    EXPECT_TRUE(drawn.HasTestGroupValue(flag));
    EXPECT_FALSE(blank.HasTestGroupValue(flag));

    EXPECT_EQ(drawn.GetTestGroupStringValue(flag), "OFF");
    EXPECT_EQ(blank.GetTestGroupStringValue(flag), "on");
    EXPECT_EQ(blank.GetTestGroupStringValue(empty), "");
    EXPECT_EQ(blank.GetTestGroupStringValue(&flag, "dflt"), "dflt");
    EXPECT_EQ(drawn.GetTestGroupStringValue(nullptr, "dflt"), "dflt");
    EXPECT_EQ(drawn.GetTestGroupStringValue(1, "Count", "dflt"), " 42 ");
    EXPECT_EQ(drawn.GetTestGroupStringValue(1, "Flag", "dflt"), "dflt");

    EXPECT_FALSE(drawn.GetTestGroupBoolValue(flag));
    EXPECT_TRUE(blank.GetTestGroupBoolValue(flag));
    EXPECT_FALSE(drawn.GetTestGroupBoolValue(&flag, true));
    EXPECT_TRUE(blank.GetTestGroupBoolValue(&flag, true));
    EXPECT_TRUE(drawn.GetTestGroupBoolValue(nullptr, true));
    EXPECT_TRUE(drawn.GetTestGroupBoolValue(5, "Flag", true));

    EXPECT_EQ(drawn.GetTestGroupIntValue(count), 42);
    EXPECT_EQ(blank.GetTestGroupIntValue(count), 7);
    EXPECT_EQ(blank.GetTestGroupIntValue(&count, -3), -3);
    EXPECT_EQ(drawn.GetTestGroupIntValue(nullptr, -3), -3);
    // Index and name do match here, but "OFF" is not a number, so the default is returned all the
    // same.
    EXPECT_EQ(drawn.GetTestGroupIntValue(0, "Flag", -3), -3);
}

// A recognised word gives the same answer under both defaults; anything else returns the default,
// so the two columns differ. Spaces are not trimmed here, unlike in ToInt: " on" is not
// recognised.
TEST(AbTestValueListTest, ToBool_ReadsOnAndOffInAnyCase) {
    struct Case {
        const char* value;
        bool whenDefaultFalse;
        bool whenDefaultTrue;
    };
    const std::vector<Case> cases = {
        {"on", true, true},    {"ON", true, true},   {"oN", true, true},   {"off", false, false},
        {"Off", false, false}, {"", false, true},    {"yes", false, true}, {"true", false, true},
        {" on", false, true},  {"onn", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(AbTestValueList::ToBool(c.value, false), c.whenDefaultFalse);
        EXPECT_EQ(AbTestValueList::ToBool(c.value, true), c.whenDefaultTrue);
    }
}

TEST(AbTestValueListTest, ToInt_ReadsDecimalIntegersOnly) {
    struct Case {
        const char* value;
        int expected;
    };
    // A default that no row spells out as input, so getting it back can only mean the text was
    // refused.
    const int d = -777;
    // Both ends of the int range are read, and one step beyond either gives the default rather
    // than a wrapped or clamped number. The minimum is written as a subtraction because 2147483648
    // does not fit an int literal.
    const std::vector<Case> cases = {
        {"42", 42},
        {" 42 ", 42},
        {"\t42\r\n", 42},
        {"+7", 7},
        {"-7", -7},
        {" -0 ", 0},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", d},
        {"-2147483649", d},
        {"42a", d},
        {"4 2", d},
        {"", d},
        {"   ", d},
        {"+", d},
        {"+-5", d},
        {"0x10", d},
        {"1.5", d},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(AbTestValueList::ToInt(c.value, d), c.expected);
    }
}

} // namespace
