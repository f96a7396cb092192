/*
 * Exercises loading of the online module and the transports built over it. LoadOnlineLibrary must
 * return no library, plus an error that names the path and the loader's reason, for a missing
 * file, a non-ELF file and a real shared library without the entry. OnlineLibrary() must load from
 * the installed library folder, bring libcurl into the process and hand every concurrent caller
 * the same object. Sha1Hex is checked against fixed vectors. Over a module that failed to load,
 * each HTTP method and the upgrade check must fail without sending anything and must report the
 * path and the reason.
 */
#include "foundation/online/OnlineLibrary.h"

#include <dlfcn.h>
#include <link.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "OnlineServicesFixture.h"
#include "foundation/online/BreachQuery.h"
#include "foundation/online/UpgradeCheck.h"
#include "platform/AppPaths.h"
#include "support/LoopbackServer.h"
#include "support/TempDir.h"

using testsupport::HttpReply;
using testsupport::LoopbackServer;

namespace {

// The file of the C library this process runs on: a real shared library without our entry.
std::string loadedCLibrary()
{
    // dl_iterate_phdr visits every loaded object, and the callback returns 0 to keep going, so the
    // last name holding "/libc.so" wins; the result stays empty if none matches, which the test
    // asserts against.
    std::string found;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            const std::string name = info->dlpi_name != nullptr ? info->dlpi_name : "";
            if (name.find("/libc.so") != std::string::npos)
                *static_cast<std::string*>(data) = name;
            return 0;
        },
        &found);
    return found;
}

// The file the object at ADDRESS was loaded from.
std::string fileHolding(const void* address)
{
    Dl_info info{};
    // dladdr returns 0 for an address inside no loaded object, and the result is then an empty
    // string.
    return dladdr(address, &info) != 0 && info.dli_fname != nullptr ? info.dli_fname : "";
}

TEST(OnlineLibraryTest, AModuleThatCannotBeLoadedSaysWhichAndWhy)
{
    const testsupport::TempDir dir;
    // The folder "missing" is never created, so the loader fails with no such file.
    const std::string missing = dir.path().string() + "/missing/libkorvex3online.so";
    const std::string text = dir.path().string() + "/libkorvex3online.so";
    // Longer than an ELF header, so the loader reads it as one.
    std::ofstream(text) << std::string(256, 'x');
    // The C library is a valid ELF shared library that loads, so only the missing entry can make
    // this third case fail.
    const std::string cLibrary = loadedCLibrary();
    ASSERT_FALSE(cLibrary.empty());
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {missing, "No such file or directory"},
        {text, "invalid ELF header"},
        {cLibrary, "it has no KorvexOnlineLibrary"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const TOnlineLibraryLoad load = LoadOnlineLibrary(c.path);
        EXPECT_EQ(load.Library, nullptr);
        // The error must open with this prefix naming the path, and the loader's reason follows
        // it.
        EXPECT_TRUE(load.Error.starts_with("the online module " + c.path + " cannot be loaded: ")) << load.Error;
        EXPECT_NE(load.Error.find(c.reason), std::string::npos) << load.Error;
    }
}

TEST(OnlineLibraryTest, TheModuleComesFromTheProgramsLibraryFolderWithLibcurl)
{
    const TOnlineLibraryLoad& load = OnlineLibrary();
    ASSERT_NE(load.Library, nullptr) << load.Error;
    EXPECT_EQ(load.Error, "");
    // The object's table of virtual functions lies in the module it was made by.
    const std::string file = fileHolding(*reinterpret_cast<void* const*>(load.Library));
    // canonical resolves links on both sides, so a symlinked install folder still compares equal.
    EXPECT_EQ(std::filesystem::canonical(file),
              std::filesystem::canonical(platform::InstalledLibraryFolder() + std::string(kOnlineLibraryFile)));
    EXPECT_NE(file.find("/lib/korvex3shredder/"), std::string::npos) << file;
    // libcurl came with it, into this process that does not link it.
    EXPECT_NE(dlopen("libcurl.so.4", RTLD_NOW | RTLD_NOLOAD), nullptr);
}

TEST(OnlineLibraryThreadedTest, ThreadsAskingAtOnceShareOneLoad)
{
    // Eight slots, one per thread; the jthreads join when the inner block ends, so every slot is
    // written before the set is built.
    std::vector<const IOnlineLibrary*> seen(8);
    {
        std::vector<std::jthread> threads;
        for (std::size_t i = 0; i < seen.size(); ++i)
            threads.emplace_back([&seen, i] { seen[i] = OnlineLibrary().Library; });
    }
    // The set has size 1 only if all eight pointers are equal; eight nulls would pass that too,
    // hence the non-null check after it.
    const std::set<const IOnlineLibrary*> distinct(seen.begin(), seen.end());
    ASSERT_EQ(distinct.size(), 1u);
    EXPECT_NE(*distinct.begin(), nullptr) << OnlineLibrary().Error;
}

TEST(OnlineLibraryTest, Sha1OfThePublishedVectors)
{
    const struct {
        std::string text;
        const char* digest;
    } cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    // Only the first 20 characters are printed, which keeps the million-character case readable on
    // failure.
    for (const auto& c : cases)
        EXPECT_EQ(Sha1Hex(c.text), c.digest) << c.text.substr(0, 20);
}

// Transports of the program over a module that is not there.
const TOnlineLibraryLoad& missingModule()
{
    // A function-local static, so the failed load happens once and every transport from
    // transportWithoutModule shares it.
    static const TOnlineLibraryLoad load = LoadOnlineLibrary("/nonexistent/korvex/libkorvex3online.so");
    return load;
}

std::unique_ptr<TLayeredTransport> transportWithoutModule()
{
    return std::make_unique<TLayeredTransportSynapse>(missingModule());
}

class OnlineWithoutModuleThreadedTest : public OnlineServicesFixture {
protected:
    void SetUp() override
    {
        OnlineServicesFixture::SetUp();
        // Makes CreateTransport in these tests build its transports over the missing module.
        SetDefaultTransportClass(&transportWithoutModule);
    }
};

TEST_F(OnlineWithoutModuleThreadedTest, EveryMethodFailsNamingTheModuleAndSendsNothing)
{
    // The server would answer /a, so any failure comes from the module; its request list must stay
    // empty.
    LoopbackServer server(testsupport::RoutedReplies({{"/a", HttpReply(200, "OK", "hello")}}));
    const std::string url = server.BaseUrl() + "/a";
    using Call = bool (*)(TLayeredTransport&, const std::string&, std::ostream&);
    const struct {
        const char* method;
        Call call;
    } cases[] = {
        {"GET", [](TLayeredTransport& t, const std::string& u, std::ostream& out) { return t.Get(u, out); }},
        {"POST", [](TLayeredTransport& t, const std::string& u, std::ostream& out) {
             std::istringstream body("{}");
             return t.Post(u, body, out);
         }},
        {"PATCH", [](TLayeredTransport& t, const std::string& u, std::ostream& out) {
             std::istringstream body("{}");
             return t.Patch(u, body, out);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        // A fresh transport per method keeps StatusCode and LastError from leaking between cases.
        const std::unique_ptr<TLayeredTransport> transport = CreateTransport();
        std::ostringstream body;
        EXPECT_FALSE(c.call(*transport, url, body));
        EXPECT_EQ(transport->StatusCode, 0);
        EXPECT_EQ(body.str(), "");
        EXPECT_NE(transport->LastError.find("/nonexistent/korvex/libkorvex3online.so"), std::string::npos)
            << transport->LastError;
        EXPECT_NE(transport->LastError.find("No such file or directory"), std::string::npos) << transport->LastError;
    }
    EXPECT_TRUE(server.Requests().empty());
}

// The check cannot run: it says so, with the reason, rather than leaving the window checking.
TEST_F(OnlineWithoutModuleThreadedTest, TheUpgradeCheckReportsTheFailureAndLogsTheReason)
{
    LoopbackServer server(testsupport::RoutedReplies(
        {{"/api/version/1/?app=Korvex", HttpReply(200, "OK", R"({"version":"99.1","changelog":"","downloadlink":""})")}}));
    useServer(server);
    std::optional<std::int32_t> result;
    std::string changeLog;
    TCheckForUpgradesThread check("Korvex", [&](std::int32_t r, const std::string&, const std::string& c,
                                                const std::string&) {
        result = r;
        changeLog = c;
    });
    check.Execute({});
    // The callback's result of 0 and a change log starting with "E: " carry the failure back to
    // the caller.
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(changeLog.starts_with("E: ")) << changeLog;
    EXPECT_NE(changeLog.find("/nonexistent/korvex/libkorvex3online.so"), std::string::npos) << changeLog;
    EXPECT_TRUE(server.Requests().empty());
    // debugText is filled by the fixture's system debug output sink.
    EXPECT_NE(debugText.find("the online module /nonexistent/korvex/libkorvex3online.so cannot be loaded"), std::string::npos)
        << debugText;
}

} // namespace
