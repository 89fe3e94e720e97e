/*
 * Checks that a save record survives bad numbers in both directions: ToJson must not write what
 * cannot be read back, and FromJson drops single unusable members instead of the whole record. The
 * skipped list tells which members were dropped.
 */
#include "services/SaveData.h"

#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>

using Pelkin::HyperCasual::SaveData;

namespace {

// The JSON library writes NaN and infinities as null, so they have to be replaced before the text
// is made. The groups show that the rest of the record comes back intact.
TEST(SaveDataTest, NonFiniteNumbersAreWrittenAsZeroSoTheRecordStaysReadable) {
    SaveData data(250, false);
    data.totalPlayTime = std::numeric_limits<double>::quiet_NaN();
    data.prevFps = std::numeric_limits<double>::infinity();
    data.dFpsPerReso = -std::numeric_limits<double>::infinity();
    const std::vector<std::string> groups{"LevelTable_V13_1", "Vibration_UI_on"};
    *data.testGroupValues = groups;
    const std::string text = data.ToJson();
    EXPECT_EQ(text.find("null"), std::string::npos) << text;
    std::string error;
    const std::optional<SaveData> back = SaveData::FromJson(text, &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->totalPlayTime, 0);
    EXPECT_EQ(back->prevFps, 0);
    EXPECT_EQ(*back->testGroupValues, groups) << "the groups survive";
}

TEST(SaveDataTest, UnusableMembersKeepFreshValues_OnlyANonObjectIsUnreadable) {
    struct Case {
        const char* text;
        bool readable;
        std::vector<std::string> skipped;
    };
    // A member is skipped for a wrong type, a fraction where an integer belongs, one bad array
    // element, or a value out of range: 1e300 is far above float's 3.4e38, and 2147483648 and
    // -2147483649 lie one step outside a 32-bit int.
    const Case cases[] = {
        {R"({"vibrationEnabled": 0, "msaa": 2.5, "testGroupValues": ["a", 1], "totalPlayTime": 7})",
         true,
         {"vibrationEnabled", "testGroupValues", "msaa"}},
        {R"({"urpDpi": 1e300, "firstOpenTime": null})", true, {"urpDpi"}},
        // Past int64 the parser keeps them unsigned; read as signed they would wrap to -1 and 0.
        {R"({"msaa": 18446744073709551615, "prevMsaa": 9223372036854775808})", true, {"msaa", "prevMsaa"}},
        {R"({"msaa": 2147483648, "prevMsaa": -2147483649})", true, {"msaa", "prevMsaa"}},
        {R"({})", true, {}},
        {R"([])", false, {}},
        {R"({"msaa": )", false, {}},
        {"", false, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> skipped;
        const std::optional<SaveData> data = SaveData::FromJson(c.text, nullptr, &skipped);
        EXPECT_EQ(data.has_value(), c.readable) << c.text;
        // Both lists are sorted, so the order in which members are reported is not part of the
        // contract.
        std::sort(skipped.begin(), skipped.end());
        std::vector<std::string> expected = c.skipped;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(skipped, expected) << c.text;
        if (data) {
            EXPECT_TRUE(data->vibrationEnabled) << c.text;
            EXPECT_EQ(data->msaa, 1) << c.text;
        }
    }
    // The good member is kept although three others in the same text were skipped.
    EXPECT_EQ(SaveData::FromJson(cases[0].text, nullptr)->totalPlayTime, 7);
}

} // namespace
