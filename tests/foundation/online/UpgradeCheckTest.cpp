/*
 * Tests the upgrade check, the installer download and the redirect links. ReadUpgradeReply turns a
 * reply body, the running version and two forcing flags into a result code, version, changelog and
 * download link. UpgradeCheckAddress builds the query address from the configured web base. The
 * threaded tests point TCheckForUpgradesThread and TDownloadUpgradesThread at a LoopbackServer,
 * either through the fixture's useServer or through the server's BaseUrl. They either call Execute
 * on the test thread or Start the object as a background job, whose callback arrives only when a
 * pumped UI dispatcher runs it. The redirect tests swap the platform URL opener for a recorder and
 * check which addresses reach it.
 */
#include "foundation/online/UpgradeCheck.h"

#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "OnlineServicesFixture.h"
#include "platform/AppPaths.h"
#include "platform/UrlOpener.h"
#include "support/RecordingUrlOpener.h"
#include "support/TempDir.h"

using testsupport::HttpReply;
using testsupport::LoopbackServer;

namespace {

// TEXT as a chunked body in pieces of 4096 bytes, without the last chunk.
std::string chunked(const std::string& text)
{
    std::string body;
    // Each piece is prefixed by its size in lowercase hex. For example, 300000 bytes give 73
    // pieces of 4096 ("1000") and a last piece of 992 ("3e0"). The terminating "0\r\n\r\n" is left
    // to the caller, so a cut-off chunked reply can be built by leaving it out.
    for (std::size_t at = 0; at < text.size(); at += 4096) {
        const std::string piece = text.substr(at, 4096);
        body += fmt::format("{:x}\r\n", piece.size()) + piece + "\r\n";
    }
    return body;
}

// A reply holding all three text members the reader needs. The download link is fixed so that the
// table can check it for every successful case.
std::string versionReply(const std::string& version)
{
    return R"({"version":")" + version + R"(","changelog":"fixes","downloadlink":"https://x/setup.exe"})";
}

TEST(UpgradeReplyTest, ResultTable)
{
    // Paired with the base startup call at the end of the test. The table runs between the two
    // calls.
    LayersJSONNativeStartup();
    struct Case {
        std::string body;
        const char* running;
        bool fakeMax;
        bool fakeMin;
        std::int32_t result;
        const char* changeLog;
    };
    // Result 1 means no upgrade and 2 means an upgrade. Versions compare numerically part by part:
    // 3.10 beats 3.9.1. A reply that differs from the running version only in a third part (3.1.2
    // against 3.1) still gives 1. fakeMax forces 2 for an equal version, and fakeMin forces 2 for
    // an older one. Any unreadable reply gives 0 with the reason after "E: " in ChangeLog.
    const Case cases[] = {
        {versionReply("3.1"), "3.1", false, false, 1, "fixes"},
        {versionReply("3.1.2"), "3.1", false, false, 1, "fixes"},
        {versionReply("3.0.9"), "3.1", false, false, 1, "fixes"},
        {versionReply("3.2"), "3.1.9", false, false, 2, "fixes"},
        {versionReply("3.10"), "3.9.1", false, false, 2, "fixes"},
        {versionReply("3.1"), "3.1", true, false, 2, "fixes"},
        {versionReply("4.0"), "9.9", false, true, 2, "fixes"},
        {"<html><body>502 Bad Gateway</body></html>", "3.1", false, false, 0, "E: "},
        {"[]", "3.1", true, false, 0, "E: Data is not a JSON object"},
        {R"({"version":"3.2","changelog":"x"})", "3.1", false, false, 0,
         "E: the reply has no text member \"downloadlink\""},
        {R"({"version":3.2,"changelog":"x","downloadlink":"y"})", "3.1", false, false, 0,
         "E: the reply has no text member \"version\""},
        {"", "3.1", false, false, 0, "E: "},
        // As large as the transport lets a reply be, padded with values as small as they come.
        {R"({"version":"3.2","changelog":"c","downloadlink":"https://x/setup.exe","pad":)" +
             testsupport::WideJsonArray(static_cast<std::size_t>(TLayeredTransportSynapse().MaxResponseSize) - 100,
                                        [](std::size_t) { return std::string("{}"); }) +
             "}",
         "3.1", false, false, 0, "E: JSON text holds more than 100000 values"},
    };
    // The trace shows the first 60 bytes of the body, so a failure names its case. The changelog
    // is only prefix-checked, because some cases fix only the "E: " marker and not the reason
    // text.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.substr(0, 60));
        const TUpgradeCheckResult read = ReadUpgradeReply(c.body, c.running, c.fakeMax, c.fakeMin);
        EXPECT_EQ(read.Result, c.result);
        EXPECT_TRUE(read.ChangeLog.starts_with(c.changeLog)) << read.ChangeLog;
        // A failed read must leave Version and DownloadLink empty, not half filled from the body.
        if (c.result == 0) {
            EXPECT_EQ(read.Version, "");
            EXPECT_EQ(read.DownloadLink, "");
        } else {
            EXPECT_EQ(read.DownloadLink, "https://x/setup.exe");
        }
    }
    LayersJSONBaseStartup();
}

TEST(UpgradeReplyTest, AddressEncodesTheWholeName)
{
    TWebServicesConfig config;
    config.WebHostBase = "https://web.example";
    // Whitespace around the name is trimmed and the inner space is encoded. In the next case, &, =
    // and # are encoded so that they cannot start new query parameters. An http base yields an
    // empty address rather than a plain-HTTP one.
    EXPECT_EQ(UpgradeCheckAddress(config, " Korvex Ferrox\t"), "https://web.example/api/version/1/?app=Korvex%20Ferrox");
    EXPECT_EQ(UpgradeCheckAddress(config, "a&b=c#d"), "https://web.example/api/version/1/?app=a%26b%3Dc%23d");
    config.WebHostBase = "http://web.example";
    EXPECT_EQ(UpgradeCheckAddress(config, "Korvex"), "");
}

class UpgradeCheckThreadedTest : public OnlineServicesFixture {};

TEST_F(UpgradeCheckThreadedTest, CheckRunsInTheBackgroundAndReportsOnTheUiThread)
{
    LoopbackServer server(testsupport::RoutedReplies(
        {{"/api/version/1/?app=Korvex%20Ferrox", HttpReply(200, "OK", versionReply("99.1"))}}));
    useServer(server);
    auto ui = std::make_shared<TPumpedUiDispatcher>();
    SetUiDispatcher(ui);
    std::optional<std::int32_t> result;
    std::string version;
    bool onUiThread = false;
    // Start takes ownership of the check. The callback runs only when pumpOne executes it, which
    // is why onUiThread can be checked. pumpOne waits up to 10 seconds for it.
    ASSERT_TRUE(TCheckForUpgradesThread::Start(std::make_unique<TCheckForUpgradesThread>(
        "Korvex Ferrox", [&](std::int32_t r, const std::string& v, const std::string&, const std::string&) {
            result = r;
            version = v;
            onUiThread = ui->isUiThread();
        })));
    ASSERT_TRUE(ui->pumpOne(std::chrono::seconds(10)));
    EXPECT_EQ(result, 2);
    EXPECT_EQ(version, "99.1");
    EXPECT_TRUE(onUiThread);
    // All jobs are stopped before the recorded requests are read, so the background thread no
    // longer touches the server.
    BackgroundJobs().StopAll();
    ASSERT_EQ(server.Requests().size(), 1u);
    // The check asserts this exact agent string; the download test below asserts a different one.
    EXPECT_EQ(server.Requests()[0].Header("User-Agent"), "Korvex/3.1");
}

TEST_F(UpgradeCheckThreadedTest, NoResponseReportsTheFailureAndDumpsTheConnectionLog)
{
    // A port with nothing listening, so the connection fails without any reply.
    config.WebHostBase = "https://127.0.0.1:" + std::to_string(testsupport::DeadPort());
    SetWebServicesConfigForTesting(config);
    std::optional<std::int32_t> result;
    std::string version = "untouched";
    std::string changeLog;
    TCheckForUpgradesThread check("Korvex", [&](std::int32_t r, const std::string& v, const std::string& c,
                                                const std::string&) {
        result = r;
        version = v;
        changeLog = c;
    });
    // Called with an empty stop token on the test thread, Execute runs the callback itself before
    // returning, so no pumping is needed.
    check.Execute({});
    EXPECT_EQ(result, 0);
    EXPECT_EQ(version, "");
    // The reason is the transport's, not a bare marker.
    EXPECT_TRUE(changeLog.starts_with("E: ") && changeLog.size() > 3) << changeLog;
    // The fixture's debugText collects the connection log; the failed GET must appear there with
    // its full address.
    EXPECT_NE(debugText.find("   GET [  0] " + config.WebHostBase + "/api/version/1/?app=Korvex"), std::string::npos)
        << debugText;
}

TEST_F(UpgradeCheckThreadedTest, AStoppedCheckTellsNobody)
{
    config.WebHostBase = "https://127.0.0.1:" + std::to_string(testsupport::DeadPort());
    SetWebServicesConfigForTesting(config);
    bool called = false;
    TCheckForUpgradesThread check("Korvex", [&](std::int32_t, const std::string&, const std::string&, const std::string&) {
        called = true;
    });
    std::stop_source stop;
    // The stop is requested before Execute starts. The callback must then never run, even though
    // the check fails anyway.
    stop.request_stop();
    check.Execute(stop.get_token());
    EXPECT_FALSE(called);
}

TEST_F(UpgradeCheckThreadedTest, AnErrorPageGivesResultZero)
{
    // The body is HTML with an error status. It must be treated as a failure even before any JSON
    // reading.
    LoopbackServer server([](const testsupport::RecordedRequest&) {
        return HttpReply(500, "Internal Server Error", "<html>oops</html>", {"Content-Type: text/html"});
    });
    useServer(server);
    std::optional<std::int32_t> result;
    std::string changeLog;
    TCheckForUpgradesThread check("Korvex", [&](std::int32_t r, const std::string&, const std::string& c, const std::string&) {
        result = r;
        changeLog = c;
    });
    check.Execute({});
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(changeLog.starts_with("E: ")) << changeLog;
}

// One download scenario: the raw reply the server sends and whether Execute should report success.
struct DownloadCase {
    const char* name;
    std::string reply;
    bool succeeded;
    // The server ends the TLS connection with a close-notify.
    bool closeNotify = true;
};

TEST_F(UpgradeCheckThreadedTest, DownloadKeepsOnlyACompleteSuccessfulReply)
{
    // 300000 bytes, so the plain and the chunked replies span many reads and many chunks.
    const std::string installer(300000, 'I');
    const std::vector<DownloadCase> cases = {
        {"complete", HttpReply(200, "OK", installer), true},
        {"not found", HttpReply(404, "Not Found", "<html>no such file</html>"), false},
        {"server error page", HttpReply(503, "Unavailable", "<html>try later</html>"), false},
        {"cut connection", "HTTP/1.1 200 OK\r\nContent-Length: 300000\r\n\r\nIIII", false},
        {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked(installer) + "0\r\n\r\n", true},
        {"chunked, cut before the last chunk",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked(installer.substr(0, 100000)), false},
        // Without a length or chunks only the connection's end ends the reply, and a cut
        // connection ends it the same way.
        {"no length, cut without close-notify", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + installer, false,
         false},
        {"no length, closed cleanly", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + installer, false},
    };
    testsupport::TempDir folder;
    const std::string fileName = folder.file("setup.exe");
    // Each case starts from a stale setup.exe. A failing case then proves the old installer is
    // removed, not merely left unchanged.
    for (const DownloadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh server per case, so Requests().at(0) is always this case's request.
        LoopbackServer server(testsupport::RoutedReplies({{"/setup.exe", c.reply}}), {.CloseNotify = c.closeNotify});
        folder.writeFile("setup.exe", "stale installer of an earlier try");
        std::vector<std::pair<std::int32_t, std::int32_t>> progress;
        std::optional<bool> finished;
        TDownloadUpgradesThread download(
            server.BaseUrl() + "/setup.exe", fileName,
            [&](std::int32_t position, std::int32_t total) { progress.emplace_back(position, total); },
            [&](bool succeeded) { finished = succeeded; });
        EXPECT_EQ(download.Execute({}), c.succeeded);
        EXPECT_EQ(finished, c.succeeded);
        // The temporary ".part" file must be gone after every outcome, success or failure.
        EXPECT_FALSE(std::filesystem::exists(fileName + ".part"));
        if (c.succeeded) {
            EXPECT_EQ(testsupport::readFile(fileName), installer);
            ASSERT_FALSE(progress.empty());
            // A chunked reply has no total to report.
            if (c.reply.find("Content-Length") != std::string::npos) {
                // With Content-Length, the last progress report equals the full size on both
                // sides.
                EXPECT_EQ(progress.back(), std::make_pair(300000, 300000));
            }
        } else {
            // A failed download leaves no installer at all, not even the stale one written above.
            EXPECT_FALSE(std::filesystem::exists(fileName));
        }
        // The download sends its own agent string, which differs from the one the check sends.
        EXPECT_EQ(server.Requests().at(0).Header("User-Agent"), "Korvex/4.1");
    }
}

TEST_F(UpgradeCheckThreadedTest, ADownloadBelowTheMinimumRateFailsAndLeavesNoInstaller)
{
    // A complete reply with its length, trickling in at a few bytes per second.
    LoopbackServer server(testsupport::RoutedReplies({{"/setup.exe", HttpReply(200, "OK", std::string(5000, 'I'))}}),
                          {.DripBytes = 2, .DripInterval = std::chrono::milliseconds(200)});
    testsupport::TempDir folder;
    std::optional<bool> finished;
    TDownloadUpgradesThread download(server.BaseUrl() + "/setup.exe", folder.file("setup.exe"), {},
                                     [&](bool succeeded) { finished = succeeded; });
    // Two bytes every 200 ms is about 10 bytes per second, so the 5000 bytes would take some 500
    // seconds. The one-second stall limit must end the download long before that.
    download.StallTimeout = std::chrono::seconds(1);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(download.Execute({}));
    // The 10-second bound shows that the stall limit ended the download, not the server finishing
    // its reply.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << "the rate, not the server, ended it";
    EXPECT_EQ(finished, false);
    EXPECT_FALSE(std::filesystem::exists(folder.file("setup.exe")));
    EXPECT_FALSE(std::filesystem::exists(folder.file("setup.exe.part")));
}

TEST_F(UpgradeCheckThreadedTest, DownloadRefusesPlainHttpAndOversizedFiles)
{
    LoopbackServer plain(testsupport::RoutedReplies({{"/setup.exe", HttpReply(200, "OK", "x")}}),
                         {.Tls = LoopbackServer::Security::Plain});
    testsupport::TempDir folder;
    // Empty progress and finish callbacks are allowed here.
    TDownloadUpgradesThread download(plain.BaseUrl() + "/setup.exe", folder.file("setup.exe"), {}, {});
    EXPECT_FALSE(download.Execute({}));
    // No request reaches the plain server, so a plain-HTTP address is refused before connecting.
    EXPECT_TRUE(plain.Requests().empty());

    LoopbackServer secure(testsupport::RoutedReplies({{"/setup.exe", HttpReply(200, "OK", std::string(5000, 'x'))}}));
    TDownloadUpgradesThread big(secure.BaseUrl() + "/setup.exe", folder.file("setup.exe"), {}, {});
    // The reply is 5000 bytes against a limit of 4096, so the download fails and leaves neither
    // file nor .part behind.
    big.MaxSize = 4096;
    EXPECT_FALSE(big.Execute({}));
    EXPECT_FALSE(std::filesystem::exists(folder.file("setup.exe")));
    EXPECT_FALSE(std::filesystem::exists(folder.file("setup.exe.part")));
}

TEST_F(UpgradeCheckThreadedTest, StoppingTheJobsCancelsAStalledDownload)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // The handler blocks until it is released or 10 seconds pass, so the download sits waiting for
    // a reply.
    LoopbackServer server([released](const testsupport::RecordedRequest&) {
        released.wait_for(std::chrono::seconds(10));
        return HttpReply(200, "OK", "late");
    });
    auto ui = std::make_shared<TPumpedUiDispatcher>();
    SetUiDispatcher(ui);
    testsupport::TempDir folder;
    bool finishedCalled = false;
    ASSERT_TRUE(TDownloadUpgradesThread::Start(server.BaseUrl() + "/setup.exe", folder.file("setup.exe"), {},
                                               [&](bool) { finishedCalled = true; }));
    // Wait until the request has arrived, so the stop hits a download that is in progress. On
    // timeout the handler is released first, so the server thread is not left blocked.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (server.Requests().empty()) {
        if (std::chrono::steady_clock::now() > deadline) {
            release.set_value();
            FAIL() << "the download never reached the server";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Stopping before the release shows that the cancel does not depend on the server answering.
    BackgroundJobs().StopAll();
    release.set_value();
    EXPECT_EQ(BackgroundJobs().Running(), 0u);
    // Run anything the job may have queued, so that a late finish report would be caught.
    ui->pump();
    EXPECT_FALSE(finishedCalled) << "a stopped job reports nothing";
    EXPECT_FALSE(std::filesystem::exists(folder.file("setup.exe")));
    EXPECT_FALSE(std::filesystem::exists(folder.file("setup.exe.part")));
}

using RecordingOpener = testsupport::RecordingUrlOpener;

TEST(RedirectLinkTest, SourceTableMatchesTheProgramNameIgnoringCase)
{
    struct Case {
        const char* file;
        const char* source;
        const char* module;
    };
    // The program file's last component is matched ignoring case, with or without a "64" suffix. A
    // "32" suffix or any unknown name falls back to source "korvex" and module "main".
    const Case cases[] = {
        {"/opt/x/korvex3quietlamp64.exe", "quietlamp", "Korvex3Quietlamp"},
        {"Korvex3Quietlamp.exe", "quietlamp", "Korvex3Quietlamp"},
        {"KORVEX3FERROX64.EXE", "ferrox", "Korvex3Ferrox"},
        {"/a/Korvex3Namewarden.exe", "namewarden", "Korvex3Namewarden"},
        {"/usr/bin/korvex", "korvex", "main"},
        {"Korvex3Ferrox32.exe", "korvex", "main"},
    };
    for (const Case& c : cases) {
        const TRedirectSource source = RedirectSourceFor(c.file);
        EXPECT_EQ(source.Source, c.source) << c.file;
        EXPECT_EQ(source.Module, c.module) << c.file;
    }
}

TEST(RedirectLinkTest, OpensTheRedirectPageWithEncodedDestination)
{
    // The startup call comes before OpenRedirectLink, which then builds the address from the web
    // services config set next.
    KorvexUpgradeCheckStartup();
    TWebServicesConfig config;
    config.WebHostBase = "https://web.example";
    SetWebServicesConfigForTesting(config);
    RecordingOpener opener;
    platform::SetUrlOpenerForTesting(&opener);
    EXPECT_TRUE(OpenRedirectLink("buy now&x", "&lang=de"));
    // The opener and the config are reset before any ASSERT. An early return would otherwise leave
    // them installed for later tests.
    platform::SetUrlOpenerForTesting(nullptr);
    ResetWebServicesConfig();
    ASSERT_EQ(opener.opened.size(), 1u);
    // The destination is encoded (space as %20, & as %26), while the extra parameter text is
    // appended unchanged.
    EXPECT_EQ(opener.opened[0], "https://web.example/slingshot.php?source=korvex&version=" KORVEX_VERSION
                                "&module=main&dest=buy%20now%26x&lang=de");
}

TEST(RedirectLinkTest, OnlyWebAddressesReachTheBrowser)
{
    RecordingOpener opener;
    platform::SetUrlOpenerForTesting(&opener);
    std::string error;
    // A file address is refused, as are addresses containing a space or a newline. An upper-case
    // HTTPS scheme is accepted and passed on unchanged.
    EXPECT_FALSE(platform::OpenWebAddress("file:///etc/passwd", error));
    EXPECT_FALSE(platform::OpenWebAddress("https://a b", error));
    EXPECT_FALSE(platform::OpenWebAddress("https://a\nb", error));
    EXPECT_TRUE(platform::OpenWebAddress("HTTPS://web.example/", error));
    platform::SetUrlOpenerForTesting(nullptr);
    EXPECT_EQ(opener.opened, std::vector<std::string>{"HTTPS://web.example/"});
}

} // namespace
