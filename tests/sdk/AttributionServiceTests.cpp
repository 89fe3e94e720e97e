/*
 * Runs the attribution service against a real SQLite file in a temporary folder, with the clock
 * passed in as plain numbers so that no test has to wait. Start opens the database and takes the
 * report callback, Update delivers the record once its delay is over, and the Track calls write
 * rows that are read back with SQL.
 */
#include "SqliteRows.h"
#include "sdk/AnalyticsStore.h"
#include "sdk/AttributionService.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <string>

namespace {

class AttributionServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array, because mkdtemp replaces the X's in place with the name it made.
        char pattern[] = "/tmp/chainslash-sdk-XXXXXX";
        dir = mkdtemp(pattern);
        config.databasePath = dir + "/analytics.db";
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::vector<std::string> Rows(const char* sql) const { return SqliteRows(config.databasePath, sql); }

    std::string dir;
    sdk::AttributionConfig config;
};

TEST_F(AttributionServiceTest, ReportsTheRecordAMomentAfterStart_OrganicByDefault) {
    config.record = sdk::AttributionService::Organic();
    sdk::AttributionService service;
    int reports = 0;
    std::string network;
    // Started at 10.0 with the default delay, so the report is due at 11.0: nothing at 10.9, one
    // report at 11.0 exactly, and no second one at 12.0.
    ASSERT_TRUE(service.Start(
        config, [&](const sdk::AttributionRecord& r) { ++reports, network = r.network; }, 10.0, nullptr));
    std::string answered;
    service.GetAttribution([&](const sdk::AttributionRecord& r) { answered = r.trackerName; });
    service.Update(10.9);
    EXPECT_EQ(reports, 0);
    EXPECT_TRUE(answered.empty()) << "the question waits for the record";
    service.Update(11.0);
    service.Update(12.0);
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(network, "Organic");
    EXPECT_EQ(answered, "Organic");
    service.GetAttribution([&](const sdk::AttributionRecord& r) { answered = r.network + "!"; });
    EXPECT_EQ(answered, "Organic!") << "known: answered at once";
}

TEST_F(AttributionServiceTest, SettingsCampaignAndTrackedRowsAreStored) {
    config.record.network = "Unity";
    config.record.campaign = "spring";
    config.record.costAmount = 0.42;
    // With no delay the record is due at the first Update, even at the start time itself.
    config.reportDelay = 0;
    sdk::AttributionService service;
    sdk::AttributionRecord seen;
    ASSERT_TRUE(service.Start(
        config, [&](const sdk::AttributionRecord& r) { seen = r; }, 0, nullptr));
    service.Update(0);
    EXPECT_EQ(seen.campaign, "spring");
    EXPECT_EQ(seen.costAmount, 0.42);

    service.TrackEvent("abc123");
    service.TrackRevenueEvent("buy", 1.99, "EUR");
    // The quote in the unit name must be stored as it is; it would end the string early if pasted
    // into the SQL text.
    service.TrackAdRevenue("applovin_max_sdk", 0.013, "USD", "net", "unit'1", "inter");
    // An event without an amount has NULL revenue, not 0, while unused text columns come back
    // empty.
    EXPECT_EQ(Rows("SELECT kind, token, revenue, currency, source, network, ad_unit, placement FROM "
                   "attribution ORDER BY id"),
              (std::vector<std::string>{"event|abc123|NULL|||||", "purchase|buy|1.99|EUR||||",
                                        "ad_revenue||0.013|USD|applovin_max_sdk|net|unit'1|inter"}));

    // The analytics back end shares the file, each run in a session of its own.
    sdk::AnalyticsStore analytics;
    // Opened while the service is still running on the same file.
    ASSERT_TRUE(analytics.Open(config.databasePath, "analytics", nullptr));
    EXPECT_TRUE(analytics.AddEvent("pk_store_review", {}));
    EXPECT_EQ(Rows("SELECT source FROM sessions ORDER BY id"),
              (std::vector<std::string>{"attribution", "analytics"}));
}

TEST_F(AttributionServiceTest, UnopenableDatabase_StartFailsAndNothingIsReported) {
    // SQLite can create a missing file but not the folders above it, so opening fails.
    config.databasePath = dir + "/no/such/folder/analytics.db";
    config.reportDelay = 0;
    sdk::AttributionService service;
    int reports = 0;
    std::string error;
    EXPECT_FALSE(service.Start(
        config, [&](const sdk::AttributionRecord&) { ++reports; }, 0, &error));
    EXPECT_FALSE(error.empty());
    // After a failed start both calls must do nothing, though with a delay of 0 the record would
    // long be due at 5.
    service.TrackEvent("abc");
    service.Update(5);
    EXPECT_EQ(reports, 0);
}

} // namespace
