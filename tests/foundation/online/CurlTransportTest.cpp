#include "foundation/online/CurlTransport.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <sstream>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/online/WebServicesConfig.h"
#include "platform/AppPaths.h"
#include "platform/SystemDebugOutput.h"
#include "support/LoopbackServer.h"
#include "support/TempDir.h"

using testsupport::HttpReply;
using testsupport::LoopbackServer;
using testsupport::RecordedRequest;

namespace {

// The transport against servers on 127.0.0.1 that trust-anchor on the test CA.
class TransportSynapseThreadedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TWebServicesConfig config;
        config.CaBundleOverride = testsupport::TestCaFile();
        SetWebServicesConfigForTesting(config);
        TransportConnectionLog().Clear();
        platform::SetSystemDebugOutputSinkForTesting([this](const std::string& line) { debugLines.push_back(line); });
    }
    void TearDown() override
    {
        platform::SetSystemDebugOutputSinkForTesting({});
        platform::SetProgramFileNameForTesting("");
        ResetWebServicesConfig();
    }

    std::string everythingLogged() const
    {
        std::string all;
        for (const std::string& line : TransportConnectionLog().Snapshot())
            all += line + "\n";
        for (const std::string& line : debugLines)
            all += line + "\n";
        return all;
    }

    std::vector<std::string> debugLines;
};

// The proxy with a user name and a password that no log may show.
void useProxy(TLayeredTransport& transport, const LoopbackServer& proxy)
{
    transport.Proxy.Enabled = true;
    transport.Proxy.Host = "127.0.0.1";
    transport.Proxy.Port = std::to_string(proxy.Port());
    transport.Proxy.UserName = "user";
    transport.Proxy.Password = "pa55-w0rd";
}

std::string redirectTo(const std::string& location)
{
    return HttpReply(302, "Found", "moved", {"Location: " + location});
}

TEST_F(TransportSynapseThreadedTest, GetReturnsBodyStatusAndLogsOneLinePerRequest)
{
    LoopbackServer server(testsupport::RoutedReplies({{"/a", HttpReply(200, "OK", "hello")}}));
    TLayeredTransportSynapse transport;
    std::ostringstream body;
    ASSERT_TRUE(transport.Get(server.BaseUrl() + "/a", body));
    EXPECT_EQ(transport.StatusCode, 200);
    EXPECT_EQ(body.str(), "hello");
    EXPECT_EQ(TransportConnectionLog().Snapshot(), std::vector<std::string>{"   GET [200] " + server.BaseUrl() + "/a"});
}

TEST_F(TransportSynapseThreadedTest, ElevenRedirectsStopAfterTheTenthRequest)
{
    LoopbackServer server([](const RecordedRequest& request) {
        const int hop = std::stoi(request.Target.substr(1));
        return redirectTo("/" + std::to_string(hop + 1));
    });
    TLayeredTransportSynapse transport;
    std::ostringstream body;
    ASSERT_TRUE(transport.Get(server.BaseUrl() + "/0", body));
    EXPECT_EQ(transport.StatusCode, 302);
    EXPECT_EQ(body.str(), "moved");
    ASSERT_EQ(server.Requests().size(), 10u);
    EXPECT_EQ(server.Requests().back().Target, "/9");
    EXPECT_EQ(TransportConnectionLog().Count(), 10u);
    EXPECT_EQ(TransportConnectionLog().Snapshot()[1], "   GET [302] " + server.BaseUrl() + "/1");
}

struct RedirectCase {
    const char* name;
    std::string firstReply;
    bool follow;
    int status;
    std::string body;
    int requests;
};

TEST_F(TransportSynapseThreadedTest, RedirectCases)
{
    const std::vector<RedirectCase> cases = {
        {"relative location", redirectTo("../b/c?x=1"), true, 200, "final", 2},
        {"lower-case header name", HttpReply(301, "Moved", "", {"location:/b/c?x=1"}), true, 200, "final", 2},
        {"no location", HttpReply(302, "Found", "stay here"), true, 302, "stay here", 1},
        {"following switched off", redirectTo("/b/c?x=1"), false, 302, "moved", 1},
        {"not a web address", redirectTo("file:///etc/passwd"), true, 302, "moved", 1},
        {"a 303 is not a redirect here", HttpReply(303, "See Other", "other", {"Location: /b/c?x=1"}), true, 303, "other", 1},
    };
    for (const RedirectCase& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackServer server(testsupport::RoutedReplies({{"/a/first", c.firstReply}, {"/b/c?x=1", HttpReply(200, "OK", "final")}}));
        TLayeredTransportSynapse transport;
        transport.FollowRedirects = c.follow;
        std::ostringstream body;
        ASSERT_TRUE(transport.Get(server.BaseUrl() + "/a/first", body));
        EXPECT_EQ(transport.StatusCode, c.status);
        EXPECT_EQ(body.str(), c.body);
        EXPECT_EQ(static_cast<int>(server.Requests().size()), c.requests);
    }
}

TEST_F(TransportSynapseThreadedTest, RedirectFromHttpsToPlainHttpIsRefused)
{
    LoopbackServer plain(testsupport::RoutedReplies({{"/x", HttpReply(200, "OK", "downgraded")}}),
                         {.Tls = LoopbackServer::Security::Plain});
    LoopbackServer secure(testsupport::RoutedReplies({{"/a", redirectTo(plain.BaseUrl() + "/x")}}));
    TLayeredTransportSynapse transport;
    std::ostringstream body;
    ASSERT_TRUE(transport.Get(secure.BaseUrl() + "/a", body));
    EXPECT_EQ(transport.StatusCode, 302);
    EXPECT_TRUE(plain.Requests().empty());
}

TEST_F(TransportSynapseThreadedTest, RedirectedPostSendsItsOwnBodyAgain)
{
    LoopbackServer server(testsupport::RoutedReplies(
        {{"/post", redirectTo("/second")}, {"/second", HttpReply(200, "OK", "{\"ok\":true}")}}));
    TLayeredTransportSynapse transport;
    transport.ContentType = "application/json";
    std::istringstream request("{\"name\":\"value\"}");
    std::ostringstream response;
    ASSERT_TRUE(transport.Post(server.BaseUrl() + "/post", request, response));
    EXPECT_EQ(response.str(), "{\"ok\":true}");
    const std::vector<RecordedRequest> seen = server.Requests();
    ASSERT_EQ(seen.size(), 2u);
    for (const RecordedRequest& r : seen) {
        EXPECT_EQ(r.Method, "POST");
        EXPECT_EQ(r.Body, "{\"name\":\"value\"}");
        EXPECT_EQ(r.Header("Content-Type"), "application/json");
    }
}

TEST_F(TransportSynapseThreadedTest, PatchSendsMethodBodyAndHeaders)
{
    LoopbackServer server(testsupport::RoutedReplies({{"/p", HttpReply(204, "No Content", "")}}));
    TLayeredTransportSynapse transport;
    transport.UserAgent = "Korvex/3.1";
    transport.Headers = {"X-One=1=2", "X-Bad=a\r\nX-Injected: yes"};
    std::istringstream request("patch body");
    std::ostringstream response;
    ASSERT_TRUE(transport.Patch(server.BaseUrl() + "/p", request, response));
    EXPECT_EQ(transport.StatusCode, 204);
    const RecordedRequest seen = server.Requests().at(0);
    EXPECT_EQ(seen.Method, "PATCH");
    EXPECT_EQ(seen.Body, "patch body");
    EXPECT_EQ(seen.Header("User-Agent"), "Korvex/3.1");
    EXPECT_EQ(seen.Header("X-One"), "1=2");
    EXPECT_FALSE(seen.HasHeader("X-Injected"));
    EXPECT_FALSE(seen.HasHeader("X-Bad"));
}

TEST_F(TransportSynapseThreadedTest, SelfSignedServerFailsAndTestCaPasses)
{
    LoopbackServer selfSigned(testsupport::RoutedReplies({{"/", HttpReply(200, "OK", "secret")}}),
                              {.Tls = LoopbackServer::Security::SelfSigned});
    TLayeredTransportSynapse transport;
    std::ostringstream body;
    EXPECT_FALSE(transport.Get(selfSigned.BaseUrl() + "/", body));
    EXPECT_EQ(transport.StatusCode, 0);
    EXPECT_EQ(body.str(), "");
    EXPECT_NE(transport.LastError.find("certificate"), std::string::npos) << transport.LastError;
    const std::vector<std::string> failed = TransportConnectionLog().Snapshot();
    ASSERT_EQ(failed.size(), 2u);
    EXPECT_EQ(failed[0], "   GET [  0] " + selfSigned.BaseUrl() + "/");
    EXPECT_EQ(failed[1], " - Failed: " + transport.LastError);

    LoopbackServer trusted(testsupport::RoutedReplies({{"/", HttpReply(200, "OK", "fine")}}));
    EXPECT_TRUE(transport.Get(trusted.BaseUrl() + "/", body));
    EXPECT_EQ(body.str(), "fine");
}

TEST_F(TransportSynapseThreadedTest, WithoutConfiguredBundleTheSystemStoreRejectsTheTestCa)
{
    SetWebServicesConfigForTesting({});
    LoopbackServer server(testsupport::RoutedReplies({{"/", HttpReply(200, "OK", "x")}}));
    TLayeredTransportSynapse transport;
    std::ostringstream body;
    EXPECT_FALSE(transport.Get(server.BaseUrl() + "/", body));
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(TransportSynapseThreadedTest, VerifyPeerTrustsOnlyTheBundleBesideTheProgramAndLogsTheCertificate)
{
    testsupport::TempDir folder;
    platform::SetProgramFileNameForTesting(folder.file("korvex"));
    LoopbackServer server(testsupport::RoutedReplies({{"/", HttpReply(200, "OK", "x")}}));
    TLayeredTransportSynapse transport;
    transport.VerifyPeer = true;
    std::ostringstream body;
    EXPECT_FALSE(transport.Get(server.BaseUrl() + "/", body)) << "no cacert.pem beside the program";

    std::filesystem::copy_file(testsupport::TestCaFile(), folder.file("cacert.pem"));
    TransportConnectionLog().Clear();
    ASSERT_TRUE(transport.Get(server.BaseUrl() + "/", body));
    const std::vector<std::string> log = TransportConnectionLog().Snapshot();
    ASSERT_EQ(log.size(), 8u);
    EXPECT_EQ(log[0], "   GET [200] " + server.BaseUrl() + "/");
    EXPECT_TRUE(log[1].starts_with(" - SSL Version: TLSv1.")) << log[1];
    EXPECT_NE(log[4].find("Loopback Test CA"), std::string::npos) << log[4];
    EXPECT_EQ(log[5], " - Peer Name:        127.0.0.1");
    EXPECT_TRUE(transport.CertificateInformation.Valid);
    EXPECT_EQ(transport.CertificateInformation.SerialNumber, "2");
}

TEST_F(TransportSynapseThreadedTest, DeadPortFailsWithStatusZero)
{
    const std::string url = "http://127.0.0.1:" + std::to_string(testsupport::DeadPort()) + "/x";
    TLayeredTransportSynapse transport;
    transport.StatusCode = 200;
    std::ostringstream body;
    EXPECT_FALSE(transport.Get(url, body));
    EXPECT_EQ(transport.StatusCode, 0);
    const std::vector<std::string> log = TransportConnectionLog().Snapshot();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "   GET [  0] " + url);
    EXPECT_TRUE(log[1].starts_with(" - Failed: ")) << log[1];
    EXPECT_NE(log[1].find("onnect"), std::string::npos) << log[1];
}

TEST_F(TransportSynapseThreadedTest, AFailedRequestThroughAProxyLogsWhatFailedAndNoSecret)
{
    const std::string port = std::to_string(testsupport::DeadPort());
    TLayeredTransportSynapse transport;
    transport.Proxy.Enabled = true;
    transport.Proxy.Host = "127.0.0.1";
    transport.Proxy.Port = port;
    transport.Proxy.UserName = "user";
    transport.Proxy.Password = "pa55-w0rd";
    std::ostringstream body;
    EXPECT_FALSE(transport.Get("http://reader:s3cr3t-in-url@127.0.0.1:9/page", body));
    const std::vector<std::string> log = TransportConnectionLog().Snapshot();
    ASSERT_EQ(log.size(), 2u) << everythingLogged();
    EXPECT_EQ(log[0], "   GET [  0] http://127.0.0.1:9/page");
    EXPECT_TRUE(log[1].starts_with(" - Failed: ")) << log[1];
    EXPECT_NE(log[1].find(port), std::string::npos) << "the line names the proxy that refused: " << log[1];
    const std::string all = everythingLogged();
    EXPECT_EQ(all.find("pa55-w0rd"), std::string::npos) << all;
    EXPECT_EQ(all.find("s3cr3t-in-url"), std::string::npos) << all;
}

TEST_F(TransportSynapseThreadedTest, ProxyGetsAbsoluteFormAndCredentialsThatNoLogShows)
{
    LoopbackServer proxy(testsupport::RoutedReplies({{"http://127.0.0.1:9/page", HttpReply(200, "OK", "via proxy")}}),
                         {.Tls = LoopbackServer::Security::Plain, .Proxy = true});
    TLayeredTransportSynapse transport;
    useProxy(transport, proxy);
    std::ostringstream body;
    ASSERT_TRUE(transport.Get("http://127.0.0.1:9/page", body));
    EXPECT_EQ(body.str(), "via proxy");
    const RecordedRequest seen = proxy.Requests().at(0);
    EXPECT_EQ(seen.Target, "http://127.0.0.1:9/page");
    EXPECT_EQ(seen.Header("Proxy-Authorization"), "Basic dXNlcjpwYTU1LXcwcmQ=");
    EXPECT_EQ(everythingLogged().find("pa55-w0rd"), std::string::npos);
}

TEST_F(TransportSynapseThreadedTest, HttpsThroughProxyTunnelsWithConnect)
{
    LoopbackServer proxy(testsupport::RoutedReplies({{"/secure", HttpReply(200, "OK", "tunnelled")}}),
                         {.Proxy = true});
    TLayeredTransportSynapse transport;
    useProxy(transport, proxy);
    std::ostringstream body;
    const std::string url = "https://127.0.0.1:" + std::to_string(proxy.Port()) + "/secure";
    ASSERT_TRUE(transport.Get(url, body)) << transport.LastError;
    EXPECT_EQ(body.str(), "tunnelled");
    const RecordedRequest seen = proxy.Requests().at(0);
    EXPECT_EQ(seen.TunnelTarget, "127.0.0.1:" + std::to_string(proxy.Port()));
    EXPECT_EQ(seen.TunnelAuthorization, "Basic dXNlcjpwYTU1LXcwcmQ=");
    EXPECT_FALSE(seen.HasHeader("Proxy-Authorization")) << "credentials stay outside the tunnel";
    EXPECT_EQ(everythingLogged().find("pa55-w0rd"), std::string::npos);
}

TEST_F(TransportSynapseThreadedTest, DisabledProxyIgnoresTheEnvironment)
{
    LoopbackServer proxy(testsupport::RoutedReplies({}), {.Tls = LoopbackServer::Security::Plain, .Proxy = true});
    LoopbackServer server(testsupport::RoutedReplies({{"/", HttpReply(200, "OK", "direct")}}),
                          {.Tls = LoopbackServer::Security::Plain});
    ::setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(proxy.Port())).c_str(), 1);
    TLayeredTransportSynapse transport;
    std::ostringstream body;
    const bool succeeded = transport.Get(server.BaseUrl() + "/", body);
    ::unsetenv("http_proxy");
    ASSERT_TRUE(succeeded);
    EXPECT_EQ(body.str(), "direct");
    EXPECT_TRUE(proxy.Requests().empty());
}

TEST_F(TransportSynapseThreadedTest, FailedTransfersReturnFalse)
{
    const std::string big(2000, 'x');
    LoopbackServer server(testsupport::RoutedReplies({
        {"/cut", "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\nonly a part"},
        {"/big", HttpReply(200, "OK", big)},
        {"/ok", HttpReply(200, "OK", "small")},
    }));
    TLayeredTransportSynapse transport;
    transport.MaxResponseSize = 1000;
    std::ostringstream body;
    EXPECT_FALSE(transport.Get(server.BaseUrl() + "/cut", body));
    EXPECT_FALSE(transport.Get(server.BaseUrl() + "/big", body));
    EXPECT_NE(transport.LastError.find("larger than 1000"), std::string::npos) << transport.LastError;

    std::stop_source stop;
    stop.request_stop();
    transport.Cancel = stop.get_token();
    EXPECT_FALSE(transport.Get(server.BaseUrl() + "/ok", body));
    EXPECT_EQ(transport.LastError, "cancelled");
}

TEST_F(TransportSynapseThreadedTest, AServerThatStallsFailsAfterTheStallTimeout)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    LoopbackServer server([released](const RecordedRequest&) {
        released.wait_for(std::chrono::seconds(10));
        return HttpReply(200, "OK", "late");
    });
    TLayeredTransportSynapse transport;
    transport.StallTimeout = std::chrono::seconds(1);
    std::ostringstream body;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(transport.Get(server.BaseUrl() + "/", body));
    const auto took = std::chrono::steady_clock::now() - start;
    release.set_value();
    EXPECT_EQ(transport.StatusCode, 0);
    EXPECT_LT(took, std::chrono::seconds(8)) << "the stall limit, not the server, ended the request";
}

TEST_F(TransportSynapseThreadedTest, ADrippingServerIsCutOffAtTheTotalDeadline)
{
    // Fast enough for the stall limit, never done: two bytes every 200 ms.
    LoopbackServer server(testsupport::RoutedReplies({{"/", HttpReply(200, "OK", std::string(1000, 'd'))}}),
                          {.DripBytes = 2, .DripInterval = std::chrono::milliseconds(200)});
    TLayeredTransportSynapse transport;
    transport.TotalTimeout = std::chrono::milliseconds(1500);
    std::ostringstream body;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(transport.Get(server.BaseUrl() + "/", body));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(transport.StatusCode, 0);
    EXPECT_NE(transport.LastError.find("timed out"), std::string::npos) << transport.LastError;
    EXPECT_LT(took, std::chrono::seconds(8)) << "the deadline, not the server, ended the request";
}

TEST_F(TransportSynapseThreadedTest, TheTotalDeadlineHoldsAcrossAChainOfRedirects)
{
    // Each hop answers well within the deadline; the chain as a whole takes twice as long.
    LoopbackServer server([](const RecordedRequest& request) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const int hop = std::stoi(request.Target.substr(1));
        return hop < 5 ? redirectTo("/" + std::to_string(hop + 1)) : HttpReply(200, "OK", "arrived");
    });
    TLayeredTransportSynapse transport;
    transport.TotalTimeout = std::chrono::milliseconds(1500);
    std::ostringstream body;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(transport.Get(server.BaseUrl() + "/0", body)) << "the deadline started again at a redirect";
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_NE(transport.LastError.find("timed out"), std::string::npos) << transport.LastError;
    EXPECT_LT(server.Requests().size(), 6u);
    EXPECT_LT(took, std::chrono::milliseconds(2800));
}

TEST_F(TransportSynapseThreadedTest, AStopRequestEndsAWaitForASilentServerAtOnce)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    LoopbackServer server([released](const RecordedRequest&) {
        released.wait_for(std::chrono::seconds(10));
        return HttpReply(200, "OK", "late");
    });
    std::stop_source stop;
    TLayeredTransportSynapse transport;
    transport.Cancel = stop.get_token();
    std::atomic<std::chrono::steady_clock::time_point> asked{};
    std::jthread stopper([&] {
        while (server.Requests().empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Well inside a wait of the transfer loop, so the wake-up, not the end of a wait, ends it.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        asked = std::chrono::steady_clock::now();
        stop.request_stop();
    });
    std::ostringstream body;
    EXPECT_FALSE(transport.Get(server.BaseUrl() + "/", body));
    const auto ended = std::chrono::steady_clock::now();
    stopper.join();
    release.set_value();
    const auto took = ended - asked.load();
    EXPECT_EQ(transport.LastError, "cancelled");
    EXPECT_LT(took, std::chrono::milliseconds(500));
}

TEST_F(TransportSynapseThreadedTest, ProgressReportsTheBodyAsItArrives)
{
    LoopbackServer server(testsupport::RoutedReplies({{"/f", HttpReply(200, "OK", std::string(50000, 'z'))}}));
    TLayeredTransportSynapse transport;
    std::int64_t lastPosition = 0;
    std::int64_t lastTotal = 0;
    transport.OnProgress = [&](std::int64_t position, std::int64_t total) {
        lastPosition = position;
        lastTotal = total;
    };
    std::ostringstream body;
    ASSERT_TRUE(transport.Get(server.BaseUrl() + "/f", body));
    EXPECT_EQ(lastPosition, 50000);
    EXPECT_EQ(lastTotal, 50000);
}

TEST(TransportSynapseTest, FindLocationHeaderParsesNamesNotPrefixes)
{
    EXPECT_EQ(FindLocationHeader({"HTTP/1.1 302 Found", "Location: /a "}), "/a");
    EXPECT_EQ(FindLocationHeader({"LOCATION:/b"}), "/b");
    EXPECT_EQ(FindLocationHeader({"Location: /a", "Location: /c"}), "/c");
    EXPECT_EQ(FindLocationHeader({"Location-X: /a", "Content-Location: /d"}), std::nullopt);
    EXPECT_EQ(FindLocationHeader({}), std::nullopt);
}

TEST(TransportSynapseTest, ResolveRedirectTable)
{
    struct Case {
        const char* current;
        const char* location;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"https://h/a/b?q", "c", "https://h/a/c"},
        {"https://h/a/b", "/x?y=1", "https://h/x?y=1"},
        {"https://h/a", "//other:8443/p", "https://other:8443/p"},
        {"http://h/a", "https://s/p", "https://s/p"},
        {"http://h/a", "http://s/p", "http://s/p"},
        {"https://h/a", "http://s/p", std::nullopt},
        {"https://h/a", "ftp://s/p", std::nullopt},
        {"https://h/a", "javascript:alert(1)", std::nullopt},
        {"https://h/a", "", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResolveRedirect(c.current, c.location), c.expected) << c.current << " + " << c.location;
}

} // namespace
