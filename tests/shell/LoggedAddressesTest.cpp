#include "foundation/logging/DebugLogSinks.h"
#include "platform/UrlOpener.h"
#include "shell/pages/UpgradePage.h"
#include "shell/siblings/SiblingLinks.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// A browser that cannot be started.
class FailingUrlOpener : public platform::IUrlOpener {
public:
    bool open(const std::string&, std::string& error) override
    {
        error = "no browser";
        return false;
    }
};

// The server's download link may carry a user name and password: when opening it fails, the log
// names the address without them, wherever it is opened from.
TEST(LoggedAddressesTest, AFailedOpenLogsTheAddressWithoutItsCredentials)
{
    FailingUrlOpener opener;
    platform::SetUrlOpenerForTesting(&opener);
    std::vector<std::string> lines;
    const auto sink = TDebugLogHandlerRegistration::Text([&](const std::string& line) { lines.push_back(line); });
    const std::string address = "https://someone:s3cret@downloads.example/setup.exe";
    struct Case {
        const char* where;
        std::function<bool()> open;
    };
    const Case cases[] = {
        {"upgrade page", [&] { return DefaultUpgradeDownloadServices().OpenUrl(address); }},
        {"sibling link", [&] { return RunInnoSetupInstalledExecutable("{no-such-sibling}_is1", "none", address); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        lines.clear();
        EXPECT_FALSE(c.open());
        std::string logged;
        for (const std::string& line : lines)
            logged += line + "\n";
        EXPECT_NE(logged.find("no browser"), std::string::npos) << logged;
        EXPECT_EQ(logged.find("s3cret"), std::string::npos) << logged;
        EXPECT_EQ(logged.find("someone"), std::string::npos) << logged;
    }
    platform::SetUrlOpenerForTesting(nullptr);
}

} // namespace
