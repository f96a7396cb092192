#include "foundation/online/HttpTransport.h"

#include <atomic>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/SystemDebugOutput.h"

#include <gtest/gtest.h>

#include "foundation/logging/DebugLogConsoleSink.h"
#include "foundation/logging/DebugLogSinks.h"
#include "foundation/online/NlohmannJson.h"
#include "foundation/online/VersionCompare.h"
#include "support/FakeEnvironment.h"

namespace {

// Answers every request with a canned body and result, and keeps what was sent.
class TCannedTransport : public TLayeredTransport {
public:
    static inline std::string body;
    static inline bool succeeds = true;
    static inline std::string lastRequest;

    static std::unique_ptr<TLayeredTransport> Create() { return std::make_unique<TCannedTransport>(); }

    bool Get(const std::string&, std::ostream& response) override { return answer(response); }
    bool Post(const std::string&, std::istream& request, std::ostream& response) override
    {
        lastRequest.assign(std::istreambuf_iterator<char>(request), {});
        return answer(response);
    }
    bool Patch(const std::string& url, std::istream& request, std::ostream& response) override
    {
        return Post(url, request, response);
    }

private:
    static bool answer(std::ostream& response)
    {
        response << body;
        return succeeds;
    }
};

class TOtherTransport : public TCannedTransport {
public:
    static std::unique_ptr<TLayeredTransport> Create() { return std::make_unique<TOtherTransport>(); }
};

class TransportBaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LayersJSONBaseStartup();
        LayersJSONNativeStartup();
        LayersTransportBaseStartup();
        TCannedTransport::body.clear();
        TCannedTransport::succeeds = true;
        TCannedTransport::lastRequest.clear();
        ResetDebugLogger();
        sink_ = TDebugLogHandlerRegistration::Text([this](const std::string& line) { debugLines_ += line + "\n"; });
    }
    void TearDown() override
    {
        sink_.Reset();
        ResetDebugLogger();
        LayersTransportBaseTeardown();
        LayersJSONNativeTeardown();
        LayersJSONBaseTeardown();
    }

    std::string debugLines_;
    TDebugLogHandlerRegistration sink_;
};

using testsupport::environmentOf;

std::string compactText(const TLayeredJSONObject& object)
{
    std::ostringstream stream;
    object.SaveToStream(stream, true);
    return stream.str();
}

TEST_F(TransportBaseTest, FactoryMakesTheLastRegisteredClassWithDefaults)
{
    try {
        CreateTransport();
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "No default class for new Transport objects set");
    }
    SetDefaultTransportClass(&TOtherTransport::Create);
    SetDefaultTransportClass(&TCannedTransport::Create);
    const auto transport = CreateTransport();
    EXPECT_NE(dynamic_cast<TCannedTransport*>(transport.get()), nullptr);
    EXPECT_EQ(dynamic_cast<TOtherTransport*>(transport.get()), nullptr);
    EXPECT_EQ(transport->UserAgent, "Layers.Transport/0.2");
    EXPECT_FALSE(transport->VerifyPeer);
    EXPECT_FALSE(transport->Proxy.Enabled);
    EXPECT_TRUE(transport->Headers.empty());
    EXPECT_FALSE(transport->CertificateInformation.Valid);
}

TEST_F(TransportBaseTest, GetJSONObjectLoadsOnlyAUsableBody)
{
    const struct {
        const char* name;
        const char* body;
        bool getSucceeds;
        bool expected;
        const char* objectAfter;
    } cases[] = {
        {"object", R"({"version":"3.2"})", true, true, R"({"version":"3.2"})"},
        {"empty body keeps the object", "", true, true, R"({"old":1})"},
        {"empty body, failed get", "", false, false, R"({"old":1})"},
        {"malformed body", "<html>busy</html>", true, false, R"({"old":1})"},
        {"array body", "[1]", true, false, R"({"old":1})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TCannedTransport transport;
        TCannedTransport::body = c.body;
        TCannedTransport::succeeds = c.getSucceeds;
        auto object = CreateJSONObject(true);
        object->AddInteger("old", 1);
        EXPECT_EQ(transport.GetJSONObject("https://example.test/v", object.get()), c.expected);
        EXPECT_EQ(compactText(*object), c.objectAfter);
        EXPECT_EQ(transport.GetJSONObject("https://example.test/v", nullptr), c.getSucceeds);
    }
    // The unusable bodies were reported with the routine and its argument.
    EXPECT_NE(debugLines_.find("TLayeredTransport.GetJSONObject(https://example.test/v)"), std::string::npos);
}

TEST_F(TransportBaseTest, GetJSONFillsAnArrayAndSurvivesAMissingOne)
{
    TCannedTransport transport;
    TCannedTransport::body = R"(["a","b"])";
    EXPECT_TRUE(transport.GetJSON("https://example.test/news", nullptr));
    auto array = CreateJSONArray(false);
    EXPECT_TRUE(transport.GetJSON("https://example.test/news", array.get()));
    std::vector<std::string> strings;
    array->GetStrings(strings);
    EXPECT_EQ(strings, (std::vector<std::string>{"a", "b"}));

    TCannedTransport::body = R"({"a":1})";
    EXPECT_FALSE(transport.GetJSON("https://example.test/news", array.get()));
    EXPECT_EQ(array->Count(), 2);
}

TEST_F(TransportBaseTest, PostJSONSendsCompactTextAndLoadsOnlyASuccessfulReply)
{
    TCannedTransport transport;
    auto request = CreateJSONObject(true);
    request->AddString("mail", "a@example.test");
    request->AddBoolean("subscribe", true);

    TCannedTransport::body = R"({"status":"ok"})";
    auto response = CreateJSONObject(false);
    EXPECT_TRUE(transport.PostJSON("https://example.test/s", *request, response.get()));
    EXPECT_EQ(TCannedTransport::lastRequest, R"({"mail":"a@example.test","subscribe":true})");
    EXPECT_EQ(compactText(*response), R"({"status":"ok"})");

    TCannedTransport::body = R"({"status":"error page"})";
    TCannedTransport::succeeds = false;
    EXPECT_FALSE(transport.PostJSON("https://example.test/s", *request, response.get()));
    EXPECT_EQ(compactText(*response), R"({"status":"ok"})");

    TCannedTransport::succeeds = true;
    TCannedTransport::body = "";
    EXPECT_TRUE(transport.PostJSON("https://example.test/s", *request, response.get()));
    EXPECT_EQ(compactText(*response), R"({"status":"ok"})");
}

TEST(TransportHeaderTest, HeaderLinesSplitAtTheFirstEqualsSign)
{
    const struct {
        const char* line;
        bool valid;
        const char* name;
        const char* value;
    } cases[] = {
        {"Accept=application/json", true, "Accept", "application/json"},
        {"X-Query=a=b", true, "X-Query", "a=b"},
        {"X-Empty=", true, "X-Empty", ""},
        {"=value", false, "", ""},
        {"no separator", false, "", ""},
        {"X-Evil=a\r\nHost: other", false, "", ""},
        {"X-Evil=a\nb", false, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const auto header = ParseTransportHeader(c.line);
        ASSERT_EQ(header.has_value(), c.valid);
        if (header) {
            EXPECT_EQ(header->Name, c.name);
            EXPECT_EQ(header->Value, c.value);
        }
    }
}

TEST_F(TransportBaseTest, ConnectionLogLinesHaveFixedColumns)
{
    LogRequest("GET", 200, "https://example.test/version");
    LogRequest("POST", -1, "u");
    LogRequest("PATCH", 0, "u");
    LogRequest("OPTIONSX", 404, "u");
    TLayeredTransportCertificateInformation information;
    information.SSLVersion = "TLSv1.3";
    information.CipherName = "TLS_AES_256_GCM_SHA384";
    information.SerialNumber = "01";
    information.PeerIssuer = "CN=Test CA";
    information.PeerName = "example.test";
    information.PeerSubject = "CN=example.test";
    information.CertificateInfo = "text";
    LogCertificate(information);
    information.Valid = true;
    LogCertificate(information);

    EXPECT_EQ(TransportConnectionLog().Snapshot(), (std::vector<std::string>{
                                                       "   GET [200] https://example.test/version",
                                                       "  POST [ -1] u",
                                                       " PATCH [  0] u",
                                                       "OPTIONSX [404] u",
                                                       " - SSL Version: TLSv1.3",
                                                       " - Cipher Name: TLS_AES_256_GCM_SHA384",
                                                       " - Serial Number: 01",
                                                       " - Peer Issuer:      CN=Test CA",
                                                       " - Peer Name:        example.test",
                                                       " - Peer Subject:     CN=example.test",
                                                       " - Certification Information: text",
                                                   }));
    LayersTransportBaseTeardown();
    EXPECT_EQ(TransportConnectionLog().Count(), 0u);
}

TEST(VersionCompareTest, DottedVersionsCompareByNumericParts)
{
    const struct {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"3.1.10", "3.1.9", 1},
        {"3.2", "3.10", -1},
        {"4.0 (build 5)", "4.0", 0},
        {"3.1.0 beta", "3.1.0", 0},
        {"3.1", "3.1.2", 0},
        {"3.8.0.0", "3.8.0.0", 0},
        {"99.99", "3.8.0.0", 1},
        {"3.x.1", "3.0.2", -1},   // a part that is not a number counts as 0
        {"3.-1", "3.0", -1},
        {"", "3.1", 0},           // no parts to compare
        {"3.", "3.0", 0},
        {"99999999999.0", "1.0", -1}, // beyond 32 bits: not a number
        {"2147483647", "-2147483648", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        const int result = CompareVersions(c.a, c.b);
        EXPECT_EQ((result > 0) - (result < 0), c.sign);
    }
    EXPECT_EQ(CompareVersions("3.1.10", "3.1.9"), 1);
    EXPECT_EQ(CompareVersions("2147483647", "-2147483648"), 2147483647);
}

TEST(TransportProxyTest, ProxyListGivesTheHttpsProxy)
{
    const struct {
        const char* list;
        bool named;
        bool enabled;
        const char* host;
        const char* port;
    } cases[] = {
        {"http=a:80 https=b:8080", true, true, "b", "8080"},
        {"https=b", true, true, "b", "8888"},
        {"a:80", true, true, "", ""},
        {"HTTPS=c:1", true, true, "c", "1"},
        {"https=[::1]:3128", true, true, "[::1]", "3128"},
        {"https=[::1]", true, true, "[::1]", "8888"},
        {"https=b:8080", false, false, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        TLayeredTransportProxy proxy;
        TSystemProxyInfo info;
        info.Named = c.named;
        info.ProxyList = c.list;
        proxy.LoadProxyInfo(info);
        EXPECT_EQ(proxy.Enabled, c.enabled);
        EXPECT_EQ(proxy.Host, c.host);
        EXPECT_EQ(proxy.Port, c.port);
    }
}

TEST(TransportProxyTest, EnvironmentGivesTheSystemProxy)
{
    const struct {
        const char* name;
        std::map<std::string, std::string> environment;
        bool enabled;
        const char* host;
        const char* port;
        const char* userName;
        const char* password;
        const char* bypass;
    } cases[] = {
        {"nothing set", {}, false, "", "", "", "", ""},
        {"url with credentials",
         {{"https_proxy", "http://user:p%40ss%3Aword@proxy.test:3128/"}},
         true, "proxy.test", "3128", "user", "p@ss:word", ""},
        {"upper case, bare host and port", {{"HTTPS_PROXY", "proxy.test:8080"}}, true, "proxy.test", "8080", "", "", ""},
        {"lower case first", {{"https_proxy", "low:1"}, {"HTTPS_PROXY", "up:2"}}, true, "low", "1", "", "", ""},
        {"all_proxy stands in", {{"all_proxy", "http://any.test:3"}}, true, "any.test", "3", "", "", ""},
        {"own scheme before all_proxy", {{"https_proxy", "own:4"}, {"all_proxy", "any:3"}}, true, "own", "4", "", "", ""},
        {"http only: enabled, no host", {{"http_proxy", "plain.test:80"}}, true, "", "", "", "", ""},
        {"no port", {{"https_proxy", "http://proxy.test"}}, true, "proxy.test", "8888", "", "", ""},
        {"socks is left out", {{"https_proxy", "socks5://s.test:1080"}}, false, "", "", "", "", ""},
        {"blank value is unset", {{"https_proxy", "  "}}, false, "", "", "", "", ""},
        {"bypass list", {{"https_proxy", "p:1"}, {"no_proxy", "localhost,.example.test"}}, true, "p", "1", "", "",
         "localhost,.example.test"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TLayeredTransportProxy proxy;
        proxy.LoadSystemProxy(environmentOf(c.environment));
        EXPECT_EQ(proxy.Enabled, c.enabled);
        EXPECT_EQ(proxy.Host, c.host);
        EXPECT_EQ(proxy.Port, c.port);
        EXPECT_EQ(proxy.UserName, c.userName);
        EXPECT_EQ(proxy.Password, c.password);
        EXPECT_EQ(proxy.Bypass, c.bypass);
    }
}

TEST(TransportProxyTest, AnyCharacterOfThePasswordStaysInThePassword)
{
    const std::string reserved = "#/?@:%";
    for (const char c : reserved) {
        const std::string password = std::string("Vk3") + c + "qZ8";
        SCOPED_TRACE(password);
        for (const std::string& written : {PercentEncoded(password), password}) {
            std::string trace;
            platform::SetSystemDebugOutputSinkForTesting([&trace](const std::string& line) { trace += line + "\n"; });
            TLayeredTransportProxy proxy;
            proxy.LoadSystemProxy(environmentOf({{"https_proxy", "http://Qv7Jx:" + written + "@proxy.test:3128/"}}));
            platform::SetSystemDebugOutputSinkForTesting({});
            // Read whole, or not used at all: never a piece of it as the host or the port.
            if (proxy.Enabled) {
                EXPECT_EQ(proxy.Host, "proxy.test");
                EXPECT_EQ(proxy.Port, "3128");
                EXPECT_EQ(proxy.UserName, "Qv7Jx");
                EXPECT_EQ(proxy.Password, password);
            }
            if (written != password) {
                EXPECT_TRUE(proxy.Enabled) << "an encoded password is read";
            }
            for (const std::string& text : {proxy.Host, proxy.Port, proxy.Bypass, trace}) {
                EXPECT_EQ(text.find("Vk3"), std::string::npos) << text;
                EXPECT_EQ(text.find("qZ8"), std::string::npos) << text;
                EXPECT_EQ(text.find("Qv7Jx"), std::string::npos) << text;
            }
        }
    }
}

TEST_F(TransportBaseTest, LoggedAddressesLeaveOutCredentials)
{
    const struct {
        const char* url;
        const char* logged;
    } cases[] = {
        {"https://Qv7Jx:Vk3qZ8@web.example/setup.exe", "https://web.example/setup.exe"},
        {"https://Qv7Jx@web.example/", "https://web.example/"},
        {"https://web.example/api/v1s/email/a@b.example", "https://web.example/api/v1s/email/a@b.example"},
        {"https://web.example/page?q=1", "https://web.example/page?q=1"},
        {"https://Qv7Jx:Vk#3@web.example/", "(unreadable address)"},
    };
    for (const auto& c : cases) {
        TransportConnectionLog().Clear();
        LogRequest("GET", 200, c.url);
        EXPECT_EQ(TransportConnectionLog().Snapshot(), std::vector<std::string>{std::string("   GET [200] ") + c.logged});
    }
}

TEST_F(TransportBaseTest, AFailureLineSaysWhatFailedWithoutAnySecret)
{
    const struct {
        const char* error;
        const char* url;
        const char* logged;
    } cases[] = {
        {"Failed to connect to proxy.test port 3128: Connection refused", "https://web.example/",
         " - Failed: Failed to connect to proxy.test port 3128: Connection refused"},
        {"", "https://web.example/", " - Failed: no answer"},
        {"Proxy CONNECT aborted for agent:pr0xy-pw", "https://web.example/", " - Failed: Proxy CONNECT aborted for agent:***"},
        {"Could not reach https://Qv7Jx:Vk3qZ8@web.example/setup.exe", "https://Qv7Jx:Vk3qZ8@web.example/setup.exe",
         " - Failed: Could not reach https://web.example/setup.exe"},
        {"Login denied for Qv7Jx:Vk3qZ8 (Vk3qZ8)", "https://Qv7Jx:Vk3qZ8@web.example/", " - Failed: Login denied for *** (***)"},
    };
    for (const auto& c : cases) {
        TransportConnectionLog().Clear();
        LogRequestFailure(c.error, c.url, {"pr0xy-pw"});
        EXPECT_EQ(TransportConnectionLog().Snapshot(), std::vector<std::string>{c.logged}) << c.error;
    }
}

TEST_F(TransportBaseTest, ProxyCredentialsAppearInNoLog)
{
    std::string trace;
    platform::SetSystemDebugOutputSinkForTesting([&trace](const std::string& line) { trace += line + "\n"; });
    TLayeredTransportProxy proxy;
    proxy.LoadSystemProxy(environmentOf({{"https_proxy", "http://agent:s3cret@proxy.test:3128"},
                                         {"http_proxy", "http://agent:s3cret@proxy.test:3128"}}));
    platform::SetSystemDebugOutputSinkForTesting({});
    LogRequest("GET", 200, "https://example.test/");

    ASSERT_EQ(proxy.Password, "s3cret");
    EXPECT_EQ(trace, "TLayeredTransportProxy.LoadSystemProxy: http=proxy.test:3128 https=proxy.test:3128\n");
    std::string connectionLog;
    for (const std::string& line : TransportConnectionLog().Snapshot())
        connectionLog += line + "\n";
    for (const std::string& text : {trace, connectionLog, debugLines_}) {
        EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
        EXPECT_EQ(text.find("agent"), std::string::npos) << text;
    }
}

TEST(TransportProxyTest, ProxyModeChoosesTheProxy)
{
    const auto environment = environmentOf({{"https_proxy", "sys.test:3128"}});
    const struct {
        TKorvexPravelProxyMode mode;
        bool enabled;
        const char* host;
    } cases[] = {
        {k3ProxyModeSystemProxy, true, "sys.test"},
        {k3ProxyModeNoProxy, false, "earlier.test"},
        {k3ProxyModeCustomProxy, true, "earlier.test"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        TLayeredTransportProxy proxy;
        proxy.Enabled = true;
        proxy.Host = "earlier.test";
        ApplyProxyMode(proxy, c.mode, environment);
        EXPECT_EQ(proxy.Enabled, c.enabled);
        EXPECT_EQ(proxy.Host, c.host);
    }
}

TEST(TransportConnectionLogThreadedTest, BackgroundAppendsWhileThePageReads)
{
    LayersTransportBaseStartup();
    constexpr int kWriters = 4;
    constexpr int kRequests = 500;
    TLayeredTransportCertificateInformation information;
    information.Valid = true;
    std::atomic<int> writersLeft{kWriters};
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&, w] {
            for (int r = 0; r < kRequests; ++r) {
                LogRequest("GET", 200, "https://example.test/" + std::to_string(w));
                LogCertificate(information);
            }
            writersLeft.fetch_sub(1);
        });
    }
    // The seven certificate lines of one request are never split by another thread's lines.
    bool certificatesWhole = true;
    std::size_t lastCount = 0;
    bool neverShrank = true;
    do {
        const std::vector<std::string> lines = TransportConnectionLog().Snapshot();
        neverShrank = neverShrank && lines.size() >= lastCount;
        lastCount = lines.size();
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].rfind(" - SSL Version: ", 0) == 0)
                certificatesWhole = certificatesWhole && i + 6 < lines.size() &&
                                    lines[i + 6].rfind(" - Certification Information: ", 0) == 0;
        }
    } while (writersLeft.load() > 0);
    for (std::thread& writer : writers)
        writer.join();
    EXPECT_TRUE(certificatesWhole);
    EXPECT_TRUE(neverShrank);
    EXPECT_EQ(TransportConnectionLog().Count(), static_cast<std::size_t>(kWriters * kRequests * 8));
    LayersTransportBaseTeardown();
}

} // namespace
