/*
 * Tests the breached-account query, which sends an account to a loopback server under one of three
 * modes, waits between queries on an injectable clock, and reads the JSON reply into records
 * merged by name. It reports the outcome as a small integer result together with LastError. The
 * fixture sets a salt in the web services config and resets the query spacing around each test.
 * aim points a query at the loopback server and the fake clock, so spacing waits take no real
 * time. The results seen here are 1 for not found, 2 for a list read, 4 when no exchange completed
 * or a wait was stopped, 5 for an HTTP error or a missing salt, and 6 for unreadable data. Other
 * tests check that secrets never reach logs, files or errors, and that stop tokens end waits and
 * long reads.
 */
#include "foundation/online/BreachedAccounts.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "OnlineServicesFixture.h"
#include "foundation/DateTime.h"
#include "foundation/logging/LogFile.h"
#include "support/TempDir.h"

using testsupport::HttpReply;
using testsupport::LoopbackServer;
using testsupport::RecordedRequest;

namespace {

// Time moves only when someone waits.
class FakeClock : public IBreachQueryClock {
public:
    std::chrono::steady_clock::time_point Now() override { return now; }
    // If a stop was requested before the call, it returns false without moving the clock.
    // Otherwise the full duration passes at once and is added to slept.
    bool SleepFor(std::chrono::milliseconds duration, std::stop_token stop) override
    {
        if (stop.stop_requested())
            return false;
        now += duration;
        slept += duration;
        return true;
    }
    // Starts far past the clock's epoch, so moving it back a minute still leaves it after the
    // epoch.
    std::chrono::steady_clock::time_point now{std::chrono::hours(1000)};
    std::chrono::milliseconds slept{0};
};

class BreachQueryThreadedTest : public OnlineServicesFixture {
protected:
    void SetUp() override
    {
        OnlineServicesFixture::SetUp();
        // Spacing is reset through a free function rather than per query object, so it is reset
        // around each test to keep one test's last query from delaying the next.
        ResetBreachQuerySpacing();
        // The salt lets the default mode send; SaltedModeWithoutSaltSendsNothing clears it.
        config.BreachSalt = "bc";
        SetWebServicesConfigForTesting(config);
    }
    void TearDown() override
    {
        ResetBreachQuerySpacing();
        OnlineServicesFixture::TearDown();
    }

    // A query of the maker's service at SERVER that waits on the fake clock.
    void aim(THaveIBeenPawnedBreachedAccounts& query, const LoopbackServer& server)
    {
        query.Host = "127.0.0.1:" + std::to_string(server.Port());
        query.Clock = &clock;
    }

    FakeClock clock;
};

// Three records: the first and third differ only in the case of their name and are merged, and the
// third also carries an impossible breach date.
const char* const kTwoBreaches = R"([
  {"Name":"Adobe","Title":"Adobe","Domain":"adobe.example","BreachDate":"2013-10-04",
   "AddedDate":"2013-12-04T00:00:00Z","ModifiedDate":"2022-05-15T23:52:49Z","PwnCount":152445165,
   "DataClasses":["Email addresses","Passwords"],"IsVerified":true,"Source":"Maker"},
  {"Name":"Collection1","PwnCount":7733378590,"IsSpamList":true},
  {"Name":"ADOBE","Title":"Adobe again","PwnCount":5,"BreachDate":"2013-02-30","Source":"ignored"}
])";

TEST_F(BreachQueryThreadedTest, ReadsTheListAndMergesBreachesOfTheSameName)
{
    LoopbackServer server([](const RecordedRequest&) { return HttpReply(200, "OK", kTwoBreaches); });
    THaveIBeenPawnedBreachedAccounts query;
    aim(query, server);
    // Two records remain after merging, and Query returns 2 for a list that was read.
    ASSERT_EQ(query.Query("a"), 2) << query.LastError;
    ASSERT_EQ(query.Count(), 2);

    const THaveIBeenPawnedBreachedAccount& adobe = query.GetItem(0);
    EXPECT_EQ(adobe.Title, "Adobe again") << "the later values win";
    EXPECT_EQ(adobe.Name, "ADOBE");
    EXPECT_EQ(adobe.PwnCount, 5);
    EXPECT_EQ(adobe.Source, "Maker") << "the source is not taken over";
    EXPECT_FALSE(adobe.NameOnly);
    EXPECT_EQ(adobe.DataClasses, std::vector<std::string>{}) << "a merged record takes the later, empty list";
    EXPECT_DOUBLE_EQ(adobe.BreachDate, 0) << "a rejected date keeps the new record's value";
    EXPECT_DOUBLE_EQ(adobe.AddedDate, EncodeDate(1899, 1, 1)) << "a missing date";

    const THaveIBeenPawnedBreachedAccount& collection = query.GetItem(1);
    EXPECT_EQ(collection.PwnCount, 7733378590) << "counts beyond 32 bits";
    EXPECT_TRUE(collection.NameOnly);
    EXPECT_TRUE(collection.IsSpamList);
    EXPECT_EQ(collection.Source, "Have I Been Pawned");
    EXPECT_DOUBLE_EQ(collection.AddedDate, EncodeDate(1899, 1, 1));
    // Lookup by name ignores case.
    EXPECT_EQ(query.FindByName("collection1"), &query.GetItem(1));
    EXPECT_EQ(query.FindByName("nothing"), nullptr);
    // Indexing past the end throws.
    EXPECT_THROW(query.GetItem(2), std::out_of_range);
}

TEST_F(BreachQueryThreadedTest, ResultsByReply)
{
    struct Case {
        const char* name;
        std::string reply;
        std::int32_t result;
        const char* lastError;
    };
    // Each case first reads a one-record list for a, then queries b against the reply under test.
    const std::vector<Case> cases = {
        {"not in any breach", HttpReply(404, "Not Found", ""), 1, ""},
        {"server error", HttpReply(500, "Internal Server Error", "<html/>"), 5, ""},
        {"rate limited", HttpReply(429, "Too Many Requests", ""), 5, ""},
        {"an object", HttpReply(200, "OK", R"({"Name":"x"})"), 6, "Data is not a JSON array"},
        {"an element that is not an object", HttpReply(200, "OK", R"([{"Name":"x"}, 3])"), 6, ""},
        {"not JSON", HttpReply(200, "OK", "<html>"), 6, ""},
        // As large as the transport lets a reply be, of records as small as they come, each of
        // its own name.
        {"a reply of the full size cap",
         HttpReply(200, "OK",
                   testsupport::WideJsonArray(static_cast<std::size_t>(TLayeredTransportSynapse().MaxResponseSize),
                                              [](std::size_t i) { return R"({"Name":"B)" + std::to_string(i) + R"("})"; })),
         6, "JSON text holds more than 100000 values"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackServer server(testsupport::RoutedReplies({{"/api/v1s/email/b", c.reply},
                                                          {"/api/v1s/email/a", HttpReply(200, "OK", R"([{"Name":"Kept"}])")}}));
        THaveIBeenPawnedBreachedAccounts query;
        aim(query, server);
        // Loads Kept first so the checks below can show that a failed query leaves the earlier
        // records in place.
        ASSERT_EQ(query.Query("a"), 2);
        EXPECT_EQ(query.Query("b"), c.result);
        // An empty expected prefix matches any error text, so those cases check only the result
        // and whether an error is set.
        EXPECT_TRUE(query.LastError.starts_with(c.lastError)) << query.LastError;
        // Among these cases, LastError is set exactly when the result is 6.
        EXPECT_EQ(c.result == 6, !query.LastError.empty()) << query.LastError;
        ASSERT_GE(query.Count(), 1);
        EXPECT_EQ(query.GetItem(0).Name, "Kept");
    }
}

// Every piece of SECRET that is long enough to tell it apart, so that a secret cut anywhere is
// still found.
std::vector<std::string> piecesOf(const std::string& secret)
{
    // With four characters, a 5-character secret such as the user name below gives the two windows
    // at offsets 0 and 1, and a secret shorter than four gives none.
    constexpr std::size_t kPiece = 4;
    std::vector<std::string> pieces;
    for (std::size_t at = 0; at + kPiece <= secret.size(); ++at)
        pieces.push_back(secret.substr(at, kPiece));
    return pieces;
}

// What is written, from the moment it is made, to the files below the folder that holds the
// tests' redirected stores (log file, event log, settings) and to the log file wherever it is.
// Earlier runs and other tests leave their own text there; only the growth is read.
class StoredText {
public:
    // Records each file's current size so that written() can skip what was there before.
    StoredText()
    {
        for (const std::string& file : files())
            sizes_[file] = testsupport::readFile(file).size();
    }

    std::string written() const
    {
        std::string all;
        for (const std::string& file : files()) {
            const std::string text = testsupport::readFile(file);
            const auto known = sizes_.find(file);
            // A file not seen at construction, or one that has shrunk since, is read from its
            // start.
            const std::size_t from = known == sizes_.end() || known->second > text.size() ? 0 : known->second;
            // The newline between files keeps a piece from matching across the end of one file and
            // the start of the next.
            all += text.substr(from) + "\n";
        }
        return all;
    }

private:
    // Recomputed on each call, so written() also includes files created after construction.
    static std::vector<std::string> files()
    {
        // The log file comes first and is skipped in the walk below so that it is not read twice.
        std::vector<std::string> found{Korvex3Logger().LogFile()};
        const char* state = std::getenv("XDG_STATE_HOME");
        // With XDG_STATE_HOME unset, only the log file is watched; otherwise its parent folder is
        // walked.
        if (state == nullptr)
            return found;
        // The iterator constructor and is_regular_file take this error_code, so a missing folder
        // or an unreadable entry reports through it instead of throwing.
        std::error_code error;
        for (const auto& entry :
             std::filesystem::recursive_directory_iterator(std::filesystem::path(state).parent_path(),
                                                           std::filesystem::directory_options::skip_permission_denied, error))
            if (entry.is_regular_file(error) && entry.path().string() != found.front())
                found.push_back(entry.path().string());
        return found;
    }

    std::map<std::string, std::size_t> sizes_;
};

TEST_F(BreachQueryThreadedTest, NoPartOfTheProxyPasswordKeyOrSaltReachesALogOrAStore)
{
    const std::string userName = "Qv7Jx";
    const std::string password = "Vk#3/q?Z@8:w%Rt";
    const std::string salt = "Hs#9/p?X@4:m%Lb";
    config.BreachSalt = salt;
    SetWebServicesConfigForTesting(config);
    LoopbackServer server([](const RecordedRequest&) { return HttpReply(500, "Internal Server Error", "<html/>"); });
    const std::string deadProxy = "127.0.0.1:" + std::to_string(testsupport::DeadPort());
    // Taken before any query, so only text written by this test's queries is searched.
    const StoredText storedText;
    // The password as a URL carries it, and as a user might type it, unencoded.
    const std::vector<std::string> proxySettings = {
        "http://" + userName + ":" + PercentEncoded(password) + "@" + deadProxy + "/",
        "http://" + userName + ":" + password + "@" + deadProxy + "/",
    };
    std::vector<std::string> keys;
    std::vector<std::int32_t> results;
    std::string replies;
    for (const std::string& setting : proxySettings) {
        ::setenv("https_proxy", setting.c_str(), 1);
        THaveIBeenPawnedBreachedAccounts query;
        aim(query, server);
        // System proxy mode makes the query take its proxy from https_proxy.
        ApplyProxyMode(query.Proxy, k3ProxyModeSystemProxy);
        results.push_back(query.Query("Someone@Example.test"));
        keys.push_back(query.APIKey);
        replies += query.LastError + "\n";
    }
    ::unsetenv("https_proxy");
    // The encoded setting is read, so that request failed at the dead proxy; the unencoded one is
    // no address and is not used, so that request went straight to the server.
    EXPECT_EQ(results, (std::vector<std::int32_t>{4, 5}));
    ASSERT_EQ(keys.size(), 2u);
    // The key the query derived from the salted account. It has 40 characters like the hex digests
    // in RequestsByMode and is searched for below like the other secrets.
    EXPECT_EQ(keys[0].size(), 40u);

    std::string connectionLog;
    for (const std::string& line : TransportConnectionLog().Snapshot())
        connectionLog += line + "\n";
    const std::string stored = storedText.written();
    // Confirms that the scan covered the file the transport logs to, so finding nothing below
    // means something.
    ASSERT_NE(stored.find("TLayeredTransportSynapse.DoHTTPMethod"), std::string::npos) << "the failure was logged";
    // Every 4-character window of the user name, password, salt and derived key is looked for in
    // the stored files, the connection log, the debug text and the collected errors.
    for (const std::string& secret : {userName, password, salt, keys[0]})
        for (const std::string& piece : piecesOf(secret)) {
            SCOPED_TRACE(piece);
            EXPECT_EQ(stored.find(piece), std::string::npos);
            EXPECT_EQ(connectionLog.find(piece), std::string::npos) << connectionLog;
            EXPECT_EQ(debugText.find(piece), std::string::npos) << debugText;
            EXPECT_EQ(replies.find(piece), std::string::npos) << replies;
        }
}

TEST_F(BreachQueryThreadedTest, AStopRequestEndsTheReadingOfALongList)
{
    THaveIBeenPawnedBreachedAccounts query;
    std::stop_source stop;
    // The stop is requested before reading starts, so the read must end early.
    stop.request_stop();
    query.Cancel = stop.get_token();
    const std::string list =
        testsupport::WideJsonArray(60000, [](std::size_t i) { return R"({"Name":"B)" + std::to_string(i) + R"("})"; });
    // A cancelled read gives 6, and no partial list is kept.
    EXPECT_EQ(query.ReadList(list), 6);
    EXPECT_EQ(query.LastError, "cancelled");
    EXPECT_EQ(query.Count(), 0);

    THaveIBeenPawnedBreachedAccounts unstopped;
    ASSERT_EQ(unstopped.ReadList(list), 2);
    EXPECT_GT(unstopped.Count(), 3000);
    // Lookup ignores case and the list keeps the reply's order, so record B3000 sits at index
    // 3000.
    EXPECT_EQ(unstopped.FindByName("b3000"), &unstopped.GetItem(3000));
}

TEST_F(BreachQueryThreadedTest, DeadHostGivesFour)
{
    THaveIBeenPawnedBreachedAccounts query;
    query.Host = "127.0.0.1:" + std::to_string(testsupport::DeadPort());
    query.Clock = &clock;
    // Nothing listens on that port, so no reply arrives and the status stays 0.
    EXPECT_EQ(query.Query("a@b.example"), 4);
    EXPECT_EQ(query.StatusCode, 0);
    EXPECT_FALSE(query.LastError.empty());
}

TEST_F(BreachQueryThreadedTest, RequestsByMode)
{
    LoopbackServer server([](const RecordedRequest&) { return HttpReply(404, "Not Found", ""); });
    struct Case {
        std::uint8_t mode;
        const char* account;
        const char* target;
        const char* makerKey;
        const char* publicKey;
    };
    // SHA-1("abc") is a9993e364706816aba3e25717850c26c9cd0d89d: the lower-cased address "a"
    // followed by the salt "bc".
    const Case cases[] = {
        {2, "A", "/api/v1s/email/A", "a9993e364706816aba3e25717850c26c9cd0d89d", nullptr},
        {2, "a", "/api/v1s/email/a", "a9993e364706816aba3e25717850c26c9cd0d89d", nullptr},
        {2, "x/y?z#w%v e@Example.ORG\r\nX-Injected: 1", "/api/v1s/email/x%2Fy%3Fz%23w%25v%20e@Example.ORG%0D%0AX-Injected%3A%201",
         nullptr, nullptr},
        {1, "me@example.org", "/api/v3/breachedaccount/me@example.org", nullptr, "caller-key"},
        {0, "me@example.org", "/api/v2/breachedaccount/me@example.org", nullptr, nullptr},
    };
    // Every case sets a caller key, so which key header is sent depends on the mode alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.account);
        const std::size_t before = server.Requests().size();
        THaveIBeenPawnedBreachedAccounts query;
        aim(query, server);
        query.Mode = c.mode;
        query.APIKey = "caller-key";
        EXPECT_EQ(query.Query(c.account), 1) << query.LastError;
        ASSERT_EQ(server.Requests().size(), before + 1);
        const RecordedRequest seen = server.Requests().back();
        // Mode 2 puts the account in the path in its given case, while modes 1 and 0 use other
        // paths. In the third case, reserved characters, space, colon and CR LF are
        // percent-encoded and @ is kept, so the account can neither change the path nor add a
        // header.
        EXPECT_EQ(seen.Target, c.target);
        EXPECT_EQ(seen.Header("User-Agent"), "Korvex-Name-warden/4.1");
        EXPECT_FALSE(seen.HasHeader("X-Injected"));
        // Only mode 2 sends the maker-key header; in the third case its value is not checked.
        EXPECT_EQ(seen.HasHeader("pellmarsh-breaches-api-key"), c.mode == 2);
        if (c.makerKey != nullptr) {
            EXPECT_EQ(seen.Header("pellmarsh-breaches-api-key"), c.makerKey);
        }
        // Only mode 1 sends the caller key; mode 0 sends none even though one is set.
        EXPECT_EQ(seen.Header("hibp-api-key"), c.publicKey == nullptr ? "" : c.publicKey);
    }
    // Neither the caller key nor the first eight hex digits of a derived key may appear in the
    // debug text or the connection log.
    std::string logged = debugText;
    for (const std::string& line : TransportConnectionLog().Snapshot())
        logged += line;
    EXPECT_EQ(logged.find("caller-key"), std::string::npos);
    EXPECT_EQ(logged.find("a9993e36"), std::string::npos);
}

TEST_F(BreachQueryThreadedTest, SaltedModeWithoutSaltSendsNothing)
{
    config.BreachSalt.clear();
    SetWebServicesConfigForTesting(config);
    LoopbackServer server([](const RecordedRequest&) { return HttpReply(404, "Not Found", ""); });
    THaveIBeenPawnedBreachedAccounts query;
    aim(query, server);
    // Mode 2 needs the salt; without it the query gives 5 before any request is made.
    EXPECT_EQ(query.Query("a@b.example"), 5);
    EXPECT_NE(query.LastError.find("salt"), std::string::npos) << query.LastError;
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(BreachQueryThreadedTest, QueriesAreSpacedSevenSecondsApart)
{
    LoopbackServer server([](const RecordedRequest&) { return HttpReply(404, "Not Found", ""); });
    THaveIBeenPawnedBreachedAccounts query;
    aim(query, server);
    // The first query after the reset does not wait.
    EXPECT_EQ(query.Query("a"), 1);
    EXPECT_EQ(clock.slept.count(), 0);
    clock.now += std::chrono::seconds(2);
    // Two seconds after the first query, the second waits the remaining 7 − 2 = 5 s; the upper
    // bound allows up to 25 ms more.
    EXPECT_EQ(query.Query("a"), 1);
    EXPECT_GE(clock.slept, std::chrono::seconds(5));
    EXPECT_LT(clock.slept, std::chrono::seconds(5) + std::chrono::milliseconds(25));

    // A clock that went back does not wait.
    clock.slept = {};
    // Now lies before the last query, so the elapsed time is negative and no wait is made.
    clock.now -= std::chrono::minutes(1);
    EXPECT_EQ(query.Query("a"), 1);
    EXPECT_EQ(clock.slept.count(), 0);
}

TEST_F(BreachQueryThreadedTest, AStopRequestEndsTheWaitWithoutARequest)
{
    LoopbackServer server([](const RecordedRequest&) { return HttpReply(404, "Not Found", ""); });
    THaveIBeenPawnedBreachedAccounts query;
    aim(query, server);
    // The first query starts the spacing, and the clock has not moved, so the next query must
    // wait.
    ASSERT_EQ(query.Query("a"), 1);
    std::stop_source stop;
    stop.request_stop();
    query.Cancel = stop.get_token();
    // The fake SleepFor sees the stop at once and returns false, so the query gives 4 with
    // cancelled and sends nothing.
    EXPECT_EQ(query.Query("a"), 4);
    EXPECT_EQ(query.LastError, "cancelled");
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(BreachQueryThreadedTest, SystemClockWaitEndsAtOnceOnStop)
{
    std::stop_source stop;
    // Requests the stop after 20 ms; the jthread joins when it goes out of scope.
    std::jthread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        stop.request_stop();
    });
    const auto start = std::chrono::steady_clock::now();
    // The real clock's 30-second sleep must return false and end long before its full time.
    EXPECT_FALSE(SystemBreachQueryClock().SleepFor(std::chrono::seconds(30), stop.get_token()));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // An empty stop token can never be stopped, so a short sleep completes and returns true.
    EXPECT_TRUE(SystemBreachQueryClock().SleepFor(std::chrono::milliseconds(1), {}));
}

} // namespace
