// A warm analytics store keeps storing rows without SQLite reaching the heap: its statements are
// prepared once, texts are bound without a copy, and each row's transaction takes back the blocks
// the last one gave to the free lists (SqliteMemory).
#include "SqliteRows.h"
#include "sdk/AnalyticsStore.h"
#include "sdk/SqliteMemory.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace {

TEST(AnalyticsStoreAllocation, RevenueRowsOnceWarm_AllocateNothingInSqlite_AndStoreWhatTheyWereGiven) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "every block goes to the heap under the address sanitizer";
#endif
    ASSERT_TRUE(sdk::SqliteMemory::Installed());
    char pattern[] = "/tmp/chainslash-sdk-XXXXXX";
    const std::string dir = mkdtemp(pattern);
    const std::string path = dir + "/analytics.db";
    uint64_t allocations = 0;
    {
        sdk::AnalyticsStore store;
        ASSERT_TRUE(store.Open(path, "analytics", nullptr));
        // What a banner's paid revenue stores: the event with its two parameters, and the record.
        std::vector<sdk::StoredParam> params(2);
        params[0].name = "placement";
        params[0].stringValue = "banner_bottom_of_the_game_screen";
        params[1].name = "revenue";
        params[1].kind = sdk::StoredParam::Kind::Float;
        sdk::AttributionRow row{
            "ad_revenue", "", 0.0, "USD", "applovin_max_sdk", "simulated_network", "banner_unit_identifier",
            "banner"};
        auto store_round = [&](int i) {
            params[1].floatValue = 0.001 * i;
            row.revenue = 0.001 * i;
            EXPECT_TRUE(store.AddEvent("pk_revenue", params));
            EXPECT_TRUE(store.AddAttribution(row));
        };
        // Past the store's page cache (128 KiB), so new pages take the place of old ones.
        constexpr int WARM = 1500;
        for (int i = 0; i < WARM; ++i) store_round(i);
        const uint64_t before = sdk::SqliteMemory::HeapAllocations();
        for (int i = WARM; i < WARM + 20; ++i) store_round(i);
        allocations = sdk::SqliteMemory::HeapAllocations() - before;
    }
    EXPECT_EQ(allocations, 0u);
    const std::vector<std::string> events = SqliteRows(path, "SELECT name FROM events ORDER BY id");
    ASSERT_EQ(events.size(), 1520u);
    EXPECT_EQ(events.back(), "pk_revenue");
    EXPECT_EQ(SqliteRows(path,
                         "SELECT position, name, kind, int_value, real_value, text_value FROM event_params "
                         "WHERE event = (SELECT MAX(id) FROM events) ORDER BY position"),
              (std::vector<std::string>{"0|placement|string|NULL|NULL|banner_bottom_of_the_game_screen",
                                        "1|revenue|float|NULL|1.519|NULL"}));
    EXPECT_EQ(SqliteRows(path,
                         "SELECT kind, token, revenue, currency, source, network, ad_unit, placement FROM "
                         "attribution ORDER BY id DESC LIMIT 1"),
              (std::vector<std::string>{
                  "ad_revenue||1.519|USD|applovin_max_sdk|simulated_network|banner_unit_identifier|banner"}));
    std::filesystem::remove_all(dir);
}

} // namespace
