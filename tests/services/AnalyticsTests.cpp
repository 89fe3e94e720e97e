/*
 * Follows analytics data from a parameter to storage: values are normalised when a parameter is
 * built, events and user properties wait in a queue until the back end has finished initialising,
 * and the real wrapper writes them to an SQLite file. The queue tests use a recording back end
 * whose flags they set by hand, so its state changes exactly when the test says. The wrapper tests
 * run the real dependency check and poll it to its end before they send anything. Stored rows are
 * read back over a separate read-only connection, not through the wrapper.
 */
#include "ServiceFixture.h"

#include "engine/core/LogCapture.h"

#include <chrono>
#include <limits>
#include <sqlite3.h>
#include <thread>

using namespace servicetest;

namespace {

TEST(AnalyticsParamTest, StringsAreCutTo99Utf16UnitsAndMissingTextIsEmpty) {
    struct Case {
        std::string text;
        std::string expected;
    };
    const std::string e = "\xC3\xA9";             // one unit
    const std::string emoji = "\xF0\x9F\x98\x80"; // two units
    // The limit counts UTF-16 units, not bytes or code points. With 98 units used, an emoji would
    // reach 100, so it is dropped whole instead of being split; with 97 used it ends exactly at 99
    // and the "g" after it is cut.
    const Case cases[] = {
        {std::string(99, 'a'), std::string(99, 'a')},
        {std::string(150, 'b'), std::string(99, 'b')},
        {std::string(98, 'c') + e + e, std::string(98, 'c') + e},
        {std::string(98, 'd') + emoji, std::string(98, 'd')},
        {std::string(97, 'f') + emoji + "g", std::string(97, 'f') + emoji},
    };
    for (const Case& c : cases) {
        const Analytics::Param p("arg", c.text);
        EXPECT_EQ(p.StringValue, c.expected) << c.text.size() << " bytes";
        EXPECT_EQ(p.ValueKind, Analytics::ValueType::String);
    }
    EXPECT_EQ(Analytics::Param("arg", static_cast<const char*>(nullptr)).StringValue, "");
    EXPECT_EQ(Analytics::Param(Analytics::ParamType::LevelName, std::nullopt).StringValue, "");
}

TEST(AnalyticsParamTest, NonFiniteFloatsAreSentAsZero) {
    // NaN compares unequal to everything, itself included, so the comparison with 0.0 fails if a
    // NaN gets through.
    for (double v : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity()})
        EXPECT_EQ(Analytics::Param("avg_frame_time", v).FloatValue, 0.0);
    EXPECT_EQ(Analytics::Param("level_time", 2.5).FloatValue, 2.5);
}

TEST(AnalyticsQueueTest, EventsWaitForTheBackEndAndArriveInOrderUnchanged) {
    Analytics analytics{engine::Handle<AdjustWrapper>()};
    // The value needs more than 32 bits, so the later comparison also shows that it is not
    // narrowed on the way.
    analytics.AddEvent("pk_first_open", {Analytics::Param("install_time", int64_t{86400000000})});
    analytics.SetUserProperty({{"test_group_0", "LevelTable_V14_2"}});
    auto backEnd = std::make_shared<RecordingBackEnd>();
    backEnd->initializing = true;
    analytics.SetFirebase(backEnd);
    analytics.AddEvent(Analytics::EventType::LevelStart, {Analytics::Param("total_play_time", 1.5)});
    analytics.TrySend();
    EXPECT_TRUE(backEnd->events.empty()) << "still initialising";
    // The count covers events only: a user property is waiting too, yet the result is 2.
    EXPECT_EQ(analytics.QueuedCount(), 2u);

    backEnd->initializing = false;
    analytics.TrySend();
    ASSERT_EQ(backEnd->events.size(), 2u);
    EXPECT_EQ(backEnd->events[0].CustomName, "pk_first_open");
    EXPECT_EQ(backEnd->events[0].Parameters[0].IntValue, 86400000000);
    EXPECT_EQ(backEnd->events[1].Type, Analytics::EventType::LevelStart);
    EXPECT_EQ(backEnd->events[1].Parameters[0].FloatValue, 1.5);
    ASSERT_EQ(backEnd->properties.size(), 1u);

    analytics.SetUserProperty({{"test_group_0", "other"}});
    EXPECT_EQ(backEnd->properties.size(), 1u) << "only the first set of a run is sent";
}

TEST(AnalyticsQueueTest, BackEndNotReady_QueueIsEmptiedWithoutDelivering) {
    Analytics analytics{engine::Handle<AdjustWrapper>()};
    auto backEnd = std::make_shared<RecordingBackEnd>();
    backEnd->ready = false;
    analytics.AddEvent("pk_store_review", {});
    analytics.SetUserProperty({{"test_group_0", "x"}});
    analytics.SetFirebase(backEnd);
    analytics.TrySend();
    EXPECT_EQ(analytics.QueuedCount(), 0u);
    // True although nothing was delivered: the flag means the property has been dealt with, not
    // that a back end received it.
    EXPECT_TRUE(analytics.UserPropertySent());
    EXPECT_TRUE(backEnd->events.empty());
    EXPECT_TRUE(backEnd->properties.empty());
}

class FirebaseWrapperTest : public ServiceTest {
protected:
    // Polls as the main thread does every frame, until the check is over.
    static void WaitForCheck(FirebaseWrapper& wrapper) {
        // At most 500 polls, 2 ms apart: a check that never ends gives up after about a second,
        // and the caller's expectations fail instead of the run hanging.
        for (int i = 0; i < 500 && wrapper.Initializing(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Gives -1 when the query yields no row, for example because the table is missing, so a failed
    // query cannot pass for a count of 0. The statement is finalized before the close, since
    // sqlite3_close refuses a connection that still has one open.
    int64_t Count(const char* sql) const {
        sqlite3* db = nullptr;
        sqlite3_open_v2((dataDir + "/analytics.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
        const int64_t n = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : -1;
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        return n;
    }
};

TEST_F(FirebaseWrapperTest, Ready_StoresTypedParametersAndLogsTheOutcomeOnTheMainThread) {
    engine::LogCapture log;
    FirebaseWrapper wrapper(false, dataDir + "/analytics.db");
    // Either state is right here, because the worker may already have finished.
    EXPECT_TRUE(wrapper.Initializing() || wrapper.Ready());
    // Gives the worker time to finish while nobody polls, so the log line can be shown to come
    // from the polling side.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(log.Has(engine::LogType::Info, "CheckAndFixDependenciesAsync")) << "the worker logs nothing";
    WaitForCheck(wrapper);
    EXPECT_TRUE(wrapper.Ready());
    EXPECT_TRUE(log.Has(engine::LogType::Info, "FirebaseApp.CheckAndFixDependenciesAsync End: time="));
    EXPECT_TRUE(log.Has(engine::LogType::Info, "Status=available"));

    // One parameter of each kind, float, int and text, so each value column is checked below.
    Analytics::Event levelEnd(Analytics::EventType::LevelEnd,
                              {Analytics::Param("level_time", 12.5),
                               Analytics::Param(Analytics::ParamType::Index, int64_t{3}),
                               Analytics::Param("note", "'); DROP TABLE events;--")});
    wrapper.SendEvent(levelEnd);
    Analytics::Event bare("pk_store_review", {});
    wrapper.SendEvent(bare);
    Analytics::Event unnamed("", {});
    wrapper.SendEvent(unnamed);
    Analytics::UserProperty groups{{{"test_group_0", "LevelTable_V13_1"}}};
    wrapper.SendUserProperty(groups);

    // Three events were sent and two are stored: the level end and the bare one.
    EXPECT_EQ(Count("SELECT count(*) FROM events"), 2) << "a custom event without a name is not sent";
    EXPECT_EQ(Count("SELECT count(*) FROM events WHERE name = 'level_end'"), 1);
    EXPECT_EQ(Count("SELECT count(*) FROM event_params p JOIN events e ON e.id = p.event "
                    "WHERE e.name = 'pk_store_review'"),
              0)
        << "an event with no parameters is stored without any";
    EXPECT_EQ(Count("SELECT count(*) FROM event_params WHERE name = 'level_time' AND kind = 'float' AND "
                    "real_value = 12.5"),
              1);
    EXPECT_EQ(
        Count("SELECT count(*) FROM event_params WHERE name = 'index' AND kind = 'int' AND int_value = 3"),
        1);
    // Inside an SQL literal a doubled quote stands for one, so this matches the text exactly as it
    // was passed in.
    EXPECT_EQ(Count("SELECT count(*) FROM event_params WHERE text_value = '''); DROP TABLE events;--'"), 1)
        << "text is a bound value, stored as given";
    EXPECT_EQ(Count("SELECT count(*) FROM user_properties WHERE key = 'test_group_0'"), 1);
}

TEST_F(FirebaseWrapperTest, Unavailable_NotReadyAndTheErrorLogged) {
    engine::LogCapture log;
    // SQLite creates a missing database file but not a missing folder, so the open fails.
    FirebaseWrapper wrapper(false, dataDir + "/missing-folder/analytics.db");
    WaitForCheck(wrapper);
    EXPECT_FALSE(wrapper.Initializing());
    EXPECT_FALSE(wrapper.Ready());
    EXPECT_TRUE(log.Has(engine::LogType::Error, "Firebase Dependencies error: unavailable_other"));
    Analytics::Event ev("pk_store_review", {});
    // No expectation follows: the call only has to return with no database behind it.
    wrapper.SendEvent(ev);
}

TEST_F(FirebaseWrapperTest, Dummy_NeverInitialisesNorStores) {
    FirebaseWrapper wrapper(true, dataDir + "/analytics.db");
    // Nothing is polled first: a dummy is settled as soon as it is constructed.
    EXPECT_FALSE(wrapper.Initializing());
    EXPECT_FALSE(wrapper.Ready());
    Analytics::Event ev("pk_store_review", {});
    wrapper.SendEvent(ev);
    EXPECT_FALSE(std::filesystem::exists(dataDir + "/analytics.db"));
}

} // namespace
