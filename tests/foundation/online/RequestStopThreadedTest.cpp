// A stop ends a request within a second at every stage, also while the host name is being looked
// up and while TLS is being set up, and the process ends without waiting for a lookup: the time a
// stop takes is bounded here, as a guard against a hang (not as a speed figure).

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <sstream>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "foundation/online/CurlTransport.h"
#include "foundation/online/WebServicesConfig.h"
#include "platform/PosixFile.h"
#include "support/LoopbackServer.h"
#include "support/TempDir.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct HelperRun {
    int ExitCode = -1;
    std::string Output;
    Clock::duration Lifetime{};
};

// Runs PROGRAM with ARGUMENTS and the variables of this process plus EXTRA (which come first, so
// they win over the same names); collects what it writes to standard output.
HelperRun runHelper(const std::string& program, const std::vector<std::string>& arguments,
                    const std::vector<std::string>& extra)
{
    std::vector<std::string> environment(extra);
    for (char** variable = environ; *variable != nullptr; ++variable)
        environment.emplace_back(*variable);
    std::vector<char*> envp;
    for (std::string& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::vector<std::string> argvStrings{program};
    argvStrings.insert(argvStrings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : argvStrings)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    int output[2];
    EXPECT_EQ(::pipe2(output, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    HelperRun run;
    const Clock::time_point start = Clock::now();
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(output[1]);
    EXPECT_EQ(spawned, 0) << std::strerror(spawned);
    char buffer[512];
    for (ssize_t got; (got = ::read(output[0], buffer, sizeof buffer)) != 0;)
        if (got > 0)
            run.Output.append(buffer, static_cast<std::size_t>(got));
        else if (errno != EINTR)
            break;
    ::close(output[0]);
    int status = 0;
    if (spawned == 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status))
        run.ExitCode = WEXITSTATUS(status);
    run.Lifetime = Clock::now() - start;
    return run;
}

// "ASAN_OPTIONS=" with this process's options and OPTION.
std::string asanOptionsWith(const std::string& option)
{
    const char* current = std::getenv("ASAN_OPTIONS");
    return "ASAN_OPTIONS=" + (current != nullptr && *current != '\0' ? std::string(current) + ":" : std::string()) + option;
}

TEST(RequestStopThreadedTest, AStopEndsAStalledNameLookupAndTheProcessEndsWithoutIt)
{
    testsupport::TempDir dir;
    const std::string marker = dir.file("stalled");
    const std::string host = "stalled.korvex.test";
    // Long enough that waiting for the lookup could not pass for a prompt stop.
    const HelperRun run = runHelper(KORVEX_TEST_STOPPED_REQUEST_HELPER, {"https://" + host + "/x", "300"},
                                    {std::string("LD_PRELOAD=") + KORVEX_TEST_STALLING_RESOLVER,
                                     "KORVEX_TEST_STALLED_HOST=" + host, "KORVEX_TEST_STALL_SECONDS=10",
                                     "KORVEX_TEST_STALL_MARKER=" + marker,
                                     // The sanitizer's run-time need not come first for a test preload.
                                     asanOptionsWith("verify_asan_link_order=0")});
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(testsupport::readFile(marker), "stalled " + host + "\n") << "the lookup never stalled";
    std::smatch found;
    ASSERT_TRUE(std::regex_search(run.Output, found, std::regex("stopped after (-?[0-9]+) ms: (.*)\n"))) << run.Output;
    EXPECT_EQ(found[2].str(), "cancelled");
    const int stopMs = std::stoi(found[1].str());
    ::testing::Test::RecordProperty("stop_ms", stopMs);
    EXPECT_LT(stopMs, 1000) << "the stop waited for the lookup";
    EXPECT_LT(run.Lifetime, std::chrono::seconds(6)) << "the end of the process waited for the lookup";
}

// A server that takes the connection and reads the client's first TLS message but never answers.
class SilentTlsPeer {
public:
    SilentTlsPeer()
    {
        listener_ = platform::UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        EXPECT_EQ(::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), size), 0);
        EXPECT_EQ(::listen(listener_.get(), 4), 0);
        EXPECT_EQ(::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &size), 0);
        port_ = ntohs(address.sin_port);
        thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
    }
    std::string Url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/"; }
    // The client's hello has arrived: the request is in its TLS set-up.
    bool HelloSeen() const { return helloSeen_; }

private:
    void run(const std::stop_token& stop)
    {
        pollfd entry{listener_.get(), POLLIN, 0};
        while (!stop.stop_requested() && ::poll(&entry, 1, 20) <= 0) {
        }
        if (stop.stop_requested())
            return;
        connection_ = platform::UniqueFd(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        unsigned char first = 0;
        // A TLS record of type 22 (handshake) opens the client's hello.
        helloSeen_ = ::recv(connection_.get(), &first, 1, 0) == 1 && first == 22;
    }

    platform::UniqueFd listener_;
    platform::UniqueFd connection_;
    std::uint16_t port_ = 0;
    std::atomic<bool> helloSeen_{false};
    std::jthread thread_;
};

TEST(RequestStopThreadedTest, AStopEndsATlsSetUpThatGetsNoAnswer)
{
    TWebServicesConfig config;
    config.CaBundleOverride = testsupport::TestCaFile();
    SetWebServicesConfigForTesting(config);
    SilentTlsPeer peer;
    std::stop_source stop;
    TLayeredTransportSynapse transport;
    transport.Cancel = stop.get_token();
    std::atomic<Clock::time_point> asked{};
    std::jthread stopper([&] {
        const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(10);
        while (!peer.HelloSeen() && Clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        asked = Clock::now();
        stop.request_stop();
    });
    std::ostringstream body;
    EXPECT_FALSE(transport.Get(peer.Url(), body));
    const Clock::time_point ended = Clock::now();
    stopper.join();
    ResetWebServicesConfig();
    EXPECT_TRUE(peer.HelloSeen());
    EXPECT_EQ(transport.LastError, "cancelled");
    EXPECT_LT(ended - asked.load(), std::chrono::seconds(1));
}

} // namespace
