// The ad stand-in's revenue reports, once the game is warm, reach the analytics database without
// allocating: the revenue event is filled in place and goes straight to the back end when nothing
// waits before it. Every operator new of this test binary is counted (SQLite's heap blocks too).
#include "../sdk/SqliteRows.h"
#include "ServiceFixture.h"

#include "bench/CountingNew.h"

#include <chrono>
#include <sqlite3.h>
#include <thread>

using namespace servicetest;

namespace {

class RevenueAllocationTest : public ServiceTest {};

TEST_F(RevenueAllocationTest, RevenueEventsOnceWarm_AllocateNothing_AndStoreTheSameRows) {
    if (!bench::COUNTING) GTEST_SKIP() << "the address sanitizer keeps its own operator new";
    const std::string path = dataDir + "/analytics.db";
    auto firebase = std::make_shared<FirebaseWrapper>(false, path);
    for (int i = 0; i < 500 && firebase->Initializing(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(firebase->Ready());
    Analytics analytics{engine::Handle<AdjustWrapper>()};
    analytics.SetFirebase(firebase);
    const std::string network = "simulated_network", adUnit = "banner_unit_identifier", placement = "banner";
    // Past the store's page cache (128 KiB), so new pages take the place of old ones.
    constexpr int WARM = 1500;
    for (int i = 0; i < WARM; ++i) analytics.AddRevenueEvent("banner", 0.001 * i, network, adUnit, placement);
    const uint64_t before = bench::Allocations();
    for (int i = WARM; i < WARM + 20; ++i)
        analytics.AddRevenueEvent("banner", 0.001 * i, network, adUnit, placement);
    EXPECT_EQ(bench::Allocations() - before, 0u);
    EXPECT_EQ(analytics.QueuedCount(), 0u);
    EXPECT_EQ(SqliteRows(path, "SELECT count(*) FROM events WHERE name = 'pk_revenue'"),
              std::vector<std::string>{"1520"});
    EXPECT_EQ(
        SqliteRows(path, "SELECT position, name, kind, int_value, real_value, text_value FROM event_params "
                         "WHERE event = (SELECT MAX(id) FROM events) ORDER BY position"),
        (std::vector<std::string>{"0|placement|string|NULL|NULL|banner", "1|revenue|float|NULL|1.519|NULL"}));
}

// The direct way is taken only when the queue would have sent the event at once: behind a waiting
// event, or before the user properties, it waits its turn.
TEST_F(RevenueAllocationTest, RevenueEventBehindWaitingEventsOrProperties_KeepsItsTurn) {
    auto backEnd = std::make_shared<RecordingBackEnd>();
    backEnd->initializing = true;
    Analytics analytics{engine::Handle<AdjustWrapper>()};
    analytics.SetFirebase(backEnd);
    analytics.SetUserProperty({{"test_group_0", "LevelTable_V14_1"}});
    analytics.AddEvent("pk_first", {});
    analytics.AddRevenueEvent("banner", 0.002, "net", "unit", "banner");
    EXPECT_EQ(analytics.QueuedCount(), 2u);
    EXPECT_TRUE(backEnd->events.empty());
    backEnd->initializing = false;
    analytics.AddRevenueEvent("interstitial", 0.02, "net", "unit", "inter");
    EXPECT_EQ(backEnd->Names(), (std::vector<std::string>{"pk_first", "pk_revenue", "pk_revenue"}));
    EXPECT_EQ(backEnd->properties.size(), 1u);
    const Analytics::Param* last = FindParam(backEnd->events.back(), "placement");
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->StringValue, "interstitial");
    const Analytics::Param* firstRevenue = FindParam(backEnd->events[1], "revenue");
    ASSERT_NE(firstRevenue, nullptr);
    EXPECT_DOUBLE_EQ(firstRevenue->FloatValue, 0.002);
}

} // namespace
