/*
 * Tests a news check that fetches a JSON list from a loopback server, reports the first item (kind
 * 1) or an error text (kind 0) through a callback, and puts the items in the shared NewsStorage().
 * The fixture starts the news check state after the online services fixture and tears it down
 * first. check() runs one check synchronously on the test thread through Execute, while other
 * tests launch it with TCheckForNewsThread::Start, deliver its reports by pumping a
 * TPumpedUiDispatcher, and end it with BackgroundJobs().StopAll(). The last test drives a
 * standalone TNewsStorage from two threads.
 */
#include "foundation/online/NewsCheck.h"

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "OnlineServicesFixture.h"
#include "foundation/online/WebServiceDates.h"

using testsupport::HttpReply;
using testsupport::LoopbackServer;

namespace {

// The arguments of one callback call, kept so the tests can compare them after the check returns.
struct Report {
    std::int32_t kind;
    std::string title;
    std::string text;
    std::int32_t id;
    TDateTime time;
};

class NewsCheckThreadedTest : public OnlineServicesFixture {
protected:
    void SetUp() override
    {
        OnlineServicesFixture::SetUp();
        KorvexNewsCheckStartup();
    }
    void TearDown() override
    {
        KorvexNewsCheckTeardown();
        OnlineServicesFixture::TearDown();
    }

    // Runs one check on this thread against a server that answers the news list with BODY.
    std::vector<Report> check(const std::string& body)
    {
        // Only the news list path is routed, so the check makes one request to that path.
        LoopbackServer server(testsupport::RoutedReplies({{"/api/usernews/v1/list", HttpReply(200, "OK", body)}}));
        useServer(server);
        std::vector<Report> reports;
        TCheckForNewsThread news("Korvex", [&](std::int32_t kind, const std::string& title, const std::string& text,
                                               std::int32_t id, TDateTime time) {
            reports.push_back({kind, title, text, id, time});
        });
        // The assertions below read reports, so the callback must have run before Execute returns.
        news.Execute({});
        // The check names itself with the name passed to the constructor, and the header must read
        // exactly "Korvex/3.1".
        EXPECT_EQ(server.Requests().at(0).Header("User-Agent"), "Korvex/3.1");
        return reports;
    }
};

TEST_F(NewsCheckThreadedTest, ThreeItemsAreStoredAndTheFirstIsReported)
{
    // Only the first item is reported, with the entity &#8230; turned into "..."; the third time,
    // 4102444800, exceeds 2147483647, the largest signed 32-bit second count.
    const std::vector<Report> reports = check(R"([
        {"title":"Version 4 is out&#8230;","text":"Read more","time":1700000000,"id":7},
        {"title":"Second","text":"b","time":1700000100,"id":8},
        {"title":"Third","text":"c","time":4102444800,"id":9}])");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].kind, 1);
    EXPECT_EQ(reports[0].title, "Version 4 is out...");
    EXPECT_EQ(reports[0].text, "Read more");
    EXPECT_EQ(reports[0].id, 7);
    EXPECT_DOUBLE_EQ(reports[0].time, UnixTimeToLocalDateTime(1700000000));
    ASSERT_EQ(NewsStorage().GetCount(), 3);
    EXPECT_EQ(NewsStorage().GetEntry(1).Title, "Second");
    EXPECT_DOUBLE_EQ(NewsStorage().GetEntry(2).Time, UnixTimeToLocalDateTime(4102444800.0)) << "past 2038";
    // Indices outside 0..count-1 throw instead of giving an empty entry.
    EXPECT_THROW(NewsStorage().GetEntry(3), std::out_of_range);
    EXPECT_THROW(NewsStorage().GetEntry(-1), std::out_of_range);
}

TEST_F(NewsCheckThreadedTest, BodiesThatAreNotTheExpectedList)
{
    struct Case {
        std::string body;
        std::vector<std::int32_t> kinds;
        const char* lastText;
        std::int32_t stored;
    };
    // As large as the transport lets a reply be, of items as small as they come.
    const std::string fullCap = testsupport::WideJsonArray(
        static_cast<std::size_t>(TLayeredTransportSynapse().MaxResponseSize),
        [](std::size_t i) { return R"({"title":"t","id":)" + std::to_string(i % 100) + "}"; });
    // Each case gives the reported kinds in order, a prefix of the last reported text and the
    // entries left stored: an empty list reports nothing, a non-array or non-JSON body reports one
    // kind 0 error, and in the mixed array the object is stored and reported before the 5 ends the
    // check with an error.
    const Case cases[] = {
        {fullCap, {0}, "E: JSON text holds more than 100000 values", 0},
        {"[]", {}, "", 0},
        {R"({"title":"x"})", {0}, "E: Data is not a JSON array", 0},
        {"<html>maintenance</html>", {0}, "E: ", 0},
        {R"([{"title":"a"}, 5])", {1, 0}, "E: ", 1},
        {R"([{}])", {1}, "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.substr(0, 40));
        // Restarting per case makes each stored count independent of the case before it.
        KorvexNewsCheckStartup();
        const std::vector<Report> reports = check(c.body);
        std::vector<std::int32_t> kinds;
        for (const Report& r : reports)
            kinds.push_back(r.kind);
        EXPECT_EQ(kinds, c.kinds);
        if (!reports.empty()) {
            EXPECT_TRUE(reports.back().text.starts_with(c.lastText)) << reports.back().text;
        }
        EXPECT_EQ(NewsStorage().GetCount(), c.stored);
    }
    // The last case, [{}], left one entry built from an object with no members, so every field has
    // its default and the time is Unix time 0.
    const TNewsEntry empty = NewsStorage().GetEntry(0);
    EXPECT_EQ(empty.Title, "");
    EXPECT_EQ(empty.ID, 0);
    EXPECT_DOUBLE_EQ(empty.Time, UnixTimeToLocalDateTime(0));
}

// At two bytes per 200 ms the reply needs seconds to arrive, so the stop below lands while the
// body is still in transit.
TEST_F(NewsCheckThreadedTest, ClosingStopsACheckOfASlowServerWithinASecond)
{
    // A whole reply that trickles in two bytes at a time.
    LoopbackServer server(testsupport::RoutedReplies({{"/api/usernews/v1/list", HttpReply(200, "OK", R"([{"title":"a"}])")}}),
                          {.DripBytes = 2, .DripInterval = std::chrono::milliseconds(200)});
    useServer(server);
    auto ui = std::make_shared<TPumpedUiDispatcher>();
    SetUiDispatcher(ui);
    bool called = false;
    ASSERT_TRUE(TCheckForNewsThread::Start(std::make_unique<TCheckForNewsThread>(
        "Korvex", [&](std::int32_t, const std::string&, const std::string&, std::int32_t, TDateTime) { called = true; })));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (server.Requests().empty()) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the check never reached the server";
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The extra 300 ms lets the transfer get under way before the stop.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto start = std::chrono::steady_clock::now();
    // The stop has to break off the slow read, return within a second and leave no job running.
    BackgroundJobs().StopAll();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::seconds(1));
    EXPECT_EQ(BackgroundJobs().Running(), 0u);
    // Pumping after the stop delivers any report still queued, so called staying false proves none
    // was queued.
    ui->pump();
    EXPECT_FALSE(called);
    EXPECT_EQ(NewsStorage().GetCount(), 0);
}

TEST_F(NewsCheckThreadedTest, NoResponseReportsNothing)
{
    // With nothing listening on the port the request gets no reply, and unlike a bad body this
    // sends no error report either.
    config.WebHostBase = "https://127.0.0.1:" + std::to_string(testsupport::DeadPort());
    SetWebServicesConfigForTesting(config);
    bool called = false;
    TCheckForNewsThread news("Korvex", [&](std::int32_t, const std::string&, const std::string&, std::int32_t, TDateTime) {
        called = true;
    });
    news.Execute({});
    EXPECT_FALSE(called);
    EXPECT_EQ(NewsStorage().GetCount(), 0);
}

TEST_F(NewsCheckThreadedTest, BackgroundCheckReportsOnTheUiThreadWhileTheStoreIsRead)
{
    LoopbackServer server(testsupport::RoutedReplies(
        {{"/api/usernews/v1/list", HttpReply(200, "OK", R"([{"title":"a","id":1},{"title":"b","id":2}])")}}));
    useServer(server);
    auto ui = std::make_shared<TPumpedUiDispatcher>();
    SetUiDispatcher(ui);
    std::string reported;
    ASSERT_TRUE(TCheckForNewsThread::Start(std::make_unique<TCheckForNewsThread>(
        "Korvex", [&](std::int32_t, const std::string& title, const std::string&, std::int32_t, TDateTime) {
            reported = title;
        })));
    // The UI thread reads the store while the job writes it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // pumpOne returns true once it has delivered a report; until then each pass reads the store
    // from this thread while the job fills it, and no entry may show up half written.
    while (!ui->pumpOne(std::chrono::milliseconds(1))) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no report from the news job";
        for (std::int32_t i = 0; i < NewsStorage().GetCount(); ++i)
            EXPECT_FALSE(NewsStorage().GetEntry(i).Title.empty());
    }
    // Stopping now could end the job before the rest of the list is stored.
    while (BackgroundJobs().Running() > 0) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the news job never ended";
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    BackgroundJobs().StopAll();
    EXPECT_EQ(reported, "a");
    EXPECT_EQ(NewsStorage().GetCount(), 2);
}

// The writer adds 2000 entries while this thread reads the newest, whose title must always match
// its ID; the jthread joins when the test ends.
TEST(NewsStorageThreadedTest, ConcurrentAddsAndReadsStayWhole)
{
    TNewsStorage store;
    std::jthread writer([&] {
        for (int i = 0; i < 2000; ++i)
            store.Add("title " + std::to_string(i), "text", i, i);
    });
    for (int reads = 0; store.GetCount() < 2000; ++reads) {
        const std::int32_t count = store.GetCount();
        if (count > 0) {
            const TNewsEntry last = store.GetEntry(count - 1);
            ASSERT_EQ(last.Title, "title " + std::to_string(last.ID));
        }
    }
}

} // namespace
