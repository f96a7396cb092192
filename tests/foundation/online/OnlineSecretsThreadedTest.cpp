// No secret and no account reaches a log: a run sends a password in redirect addresses, asks the
// breach service about an address (with a salted key) and has an upgrade check fail, through every
// path on which the online layer writes, and then every file and stream the run wrote is searched.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "OnlineServicesFixture.h"
#include "foundation/logging/DebugLog.h"
#include "foundation/logging/DebugLogSinks.h"
#include "foundation/logging/LogFile.h"
#include "foundation/online/BreachedAccounts.h"
#include "foundation/online/UpgradeCheck.h"
#include "platform/AppPaths.h"
#include "platform/EventLog.h"
#include "platform/Registry.h"
#include "support/TempDir.h"

using testsupport::HttpReply;
using testsupport::LoopbackServer;
using testsupport::RecordedRequest;

namespace {

// These values are searched for in every output at the end; kSalt also goes into the breach key.
const std::string kPassword = "S3cretPw";
const std::string kUserName = "someone";
const std::string kAccount = "Jane.Doe+leak@example.org";
const std::string kSalt = "salt-K0rvex";

std::string readWhole(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // Reads the file as raw bytes; a file that cannot be opened gives an empty string.
    return {std::istreambuf_iterator<char>(in), {}};
}

// Standard output and standard error go to FILE while this lives.
class CapturedStandardStreams {
public:
    explicit CapturedStandardStreams(const std::string& file)
    {
        // Flushing before the descriptors are swapped sends text already buffered to the old
        // target, not into the capture file.
        std::fflush(stdout);
        std::fflush(stderr);
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        // The duplicates keep the original descriptors so the destructor can put them back.
        savedOut_ = ::dup(STDOUT_FILENO);
        savedErr_ = ::dup(STDERR_FILENO);
        ::dup2(fd, STDOUT_FILENO);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
    }
    ~CapturedStandardStreams()
    {
        // Flushed again so everything written while captured lands in the file before restoring.
        std::fflush(stdout);
        std::fflush(stderr);
        ::dup2(savedOut_, STDOUT_FILENO);
        ::dup2(savedErr_, STDERR_FILENO);
        ::close(savedOut_);
        ::close(savedErr_);
    }
    // A copy would restore and close the saved descriptors twice.
    CapturedStandardStreams(const CapturedStandardStreams&) = delete;
    CapturedStandardStreams& operator=(const CapturedStandardStreams&) = delete;

private:
    int savedOut_ = -1;
    int savedErr_ = -1;
};

// The online services with the real logger: its log file beside a pretend program in a folder of
// the test's own, the event log as files in that folder, the trace lines on standard error.
class OnlineSecretsThreadedTest : public OnlineServicesFixture {
protected:
    void SetUp() override
    {
        OnlineServicesFixture::SetUp();
        // Canonical, so paths from the directory walk match strings built as root plus a suffix,
        // as in the event log prefix check.
        root = std::filesystem::canonical(temp.path()).string();
        temp.writeFile("bin/Korvex3Shredder", "program");
        platform::SetProgramFileNameForTesting(root + "/bin/Korvex3Shredder");
        platform::SetRegistryForTesting(platform::MakeMemoryRegistry());
        platform::SetEventLogForTesting(platform::MakeFileEventLog(root + "/eventlog", false));
        DebugLogger().SetEnabled(true);
        Korvex3LoggingStartup();
        // Every debug log line is collected into debugLog, one of the searched streams.
        debugLines = AddDebugLogTextHandler([this](const std::string& line) { debugLog += line + "\n"; });
        // Clearing the fixture's sink and turning on stderr sends system debug output to standard
        // error, where CapturedStandardStreams catches it.
        platform::SetSystemDebugOutputSinkForTesting({});
        platform::SetSystemDebugOutputToStderr(true);
        // Breach query spacing is reset here, in TearDown and between the test's two queries, so
        // no spacing state carries across.
        ResetBreachQuerySpacing();
        config.BreachSalt = kSalt;
        SetWebServicesConfigForTesting(config);
    }
    void TearDown() override
    {
        platform::SetSystemDebugOutputToStderr(false);
        RemoveDebugLogTextHandler(debugLines);
        Korvex3LoggingTeardown();
        platform::SetEventLogForTesting(nullptr);
        platform::SetRegistryForTesting(nullptr);
        platform::SetProgramFileNameForTesting("");
        ResetBreachQuerySpacing();
        OnlineServicesFixture::TearDown();
    }

    testsupport::TempDir temp;
    std::string root;
    TDebugLogHandlerId debugLines{};
    std::string debugLog;
};

TEST_F(OnlineSecretsThreadedTest, NoPasswordAccountOrKeyReachesAnyLogFileOrStream)
{
    // A port with nothing listening gives a connection failure for the failing paths.
    const std::string dead = "127.0.0.1:" + std::to_string(testsupport::DeadPort());
    // The user-info part that puts the user name and password into addresses.
    const std::string withPassword = kUserName + ":" + kPassword + "@";
    std::string base;
    LoopbackServer server([&](const RecordedRequest& request) {
        const std::string& target = request.Target;
        if (target == "/start")
            return HttpReply(302, "Found", "", {"Location: https://" + withPassword + base.substr(8) + "/next"});
        if (target == "/next")
            return HttpReply(302, "Found", "", {"Location: ftp://" + withPassword + "127.0.0.1/refused"});
        if (target == "/relative")
            return HttpReply(301, "Moved", "", {"Location: //" + withPassword + dead + "/gone"});
        if (target == "/notjson")
            return HttpReply(200, "OK", "<html>not JSON</html>");
        // Each breach address is redirected once to the same path plus "/again"; that target ends
        // with "/again", so it gets the JSON answer instead.
        if (target.starts_with("/api/v1s/email/") && !target.ends_with("/again"))
            return HttpReply(302, "Found", "", {"Location: " + target + "/again"});
        return HttpReply(200, "OK", "{\"not\": \"a list\"}");
    });
    base = server.BaseUrl();
    useServer(server);
    // The key is the SHA-1 hex of the lowercase account with the salt appended; it must appear
    // nowhere either.
    const std::string key = Sha1Hex("jane.doe+leak@example.org" + kSalt);
    const std::string capturedFile = root + "/standard-streams";
    {
        const CapturedStandardStreams captured(capturedFile);
        TLayeredTransportSynapse transport;
        std::ostringstream body;
        (void)transport.Get(base + "/start", body);
        (void)transport.Get(base + "/relative", body);
        const std::unique_ptr<TLayeredJSONObject> object = CreateJSONObject(false);
        (void)transport.GetJSONObject("https://" + withPassword + base.substr(8) + "/notjson", object.get());

        THaveIBeenPawnedBreachedAccounts query;
        // The first query reaches the loopback server and is redirected; the second goes to the
        // dead host and fails.
        query.Host = "127.0.0.1:" + std::to_string(server.Port());
        (void)query.Query(kAccount);
        ResetBreachQuerySpacing();
        query.Host = dead;
        (void)query.Query(kAccount);

        // The check fails, and its failure copies the connection log into the trace.
        config.WebHostBase = "https://" + dead;
        SetWebServicesConfigForTesting(config);
        TCheckForUpgradesThread("Korvex", {}).Execute({});
    }
    // Logging is torn down before the files are read, so the log file holds its lines.
    Korvex3LoggingTeardown();

    std::string connectionLog;
    for (const std::string& line : TransportConnectionLog().Snapshot())
        connectionLog += line + "\n";
    const std::string standardStreams = readWhole(capturedFile);
    // The run reached every path: the requests, both redirect lines, the breach address behind its
    // mark, the copied connection log, the log file and the event log.
    EXPECT_NE(connectionLog.find("<account>"), std::string::npos) << connectionLog;
    EXPECT_NE(standardStreams.find("redirecting to https://127.0.0.1:"), std::string::npos) << standardStreams;
    EXPECT_NE(standardStreams.find("redirect refused: ftp://127.0.0.1/refused"), std::string::npos) << standardStreams;
    EXPECT_NE(standardStreams.find("/api/v1s/email/<account>/again"), std::string::npos) << standardStreams;
    EXPECT_NE(standardStreams.find("   GET [  0] https://" + dead + "/api/version/1/"), std::string::npos)
        << standardStreams;
    // The files the run wrote under root: everything but the capture file and the pretend program.
    std::vector<std::filesystem::path> written;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (entry.is_regular_file() && entry.path() != capturedFile && !entry.path().string().ends_with("/bin/Korvex3Shredder"))
            written.push_back(entry.path());
    const auto holds = [&written](std::string_view what) {
        return std::any_of(written.begin(), written.end(),
                           [what](const auto& path) { return readWhole(path).find(what) != std::string::npos; });
    };
    // These lines prove the logger wrote its file during the run, so the search below is not of
    // empty files.
    EXPECT_TRUE(holds("TLayeredTransportSynapse.DoHTTPMethod(GET, https://" + dead + "/)")) << "no log file line";
    EXPECT_TRUE(holds("TLayeredTransport.GetJSONObject(")) << "no log file line";
    EXPECT_TRUE(std::any_of(written.begin(), written.end(), [&](const auto& path) {
        return path.string().starts_with(root + "/eventlog/") && readWhole(path).find("DoHTTPMethod") != std::string::npos;
    })) << "no event log record";

    struct Stream {
        std::string name;
        std::string text;
    };
    std::vector<Stream> streams = {{"connection log", connectionLog},
                                   {"standard output and error", standardStreams},
                                   {"debug log", debugLog}};
    for (const auto& path : written)
        streams.push_back({path.string(), readWhole(path)});
    for (const Stream& stream : streams) {
        // Both letter cases of the account, its plain and percent-encoded tail, the salt and the
        // derived key.
        for (const std::string& secret : {kPassword, kUserName, std::string("jane.doe"), std::string("Jane.Doe"),
                                          std::string("leak@example.org"), std::string("leak%40example.org"), kSalt, key})
            EXPECT_EQ(stream.text.find(secret), std::string::npos) << "\"" << secret << "\" in " << stream.name << ":\n"
                                                                   << stream.text;
    }
}

} // namespace
