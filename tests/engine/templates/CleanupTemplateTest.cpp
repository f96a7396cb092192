#include "engine/templates/CleanupTemplate.h"
#include "support/TempDir.h"

#include "tests/engine/TemplatesTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using templates_test::ScopedPathTemplates;
using testsupport::TempDir;

// Where Chrome's cookies are looked for.
struct ChromeCookiesCase {
    const char* name;
    const char* templatePath;            // below "<$FOLDERID_LocalAppData>\Google\Chrome\User Data\"
    std::vector<std::string> existing;   // files made below the Chrome user-data folder
    std::vector<std::string> expected;   // expansions, relative to that folder
};

TEST(ChromeCookiesPathTest, CookiesAreLookedForInTheProfileAndItsNetworkFolder)
{
    const std::vector<ChromeCookiesCase> cases = {
        {"version 96 and later", "Default\\Cookies", {"Default/Network/Cookies"}, {"Default/Network/Cookies"}},
        {"older versions", "Default\\Cookies", {"Default/Cookies"}, {"Default/Cookies"}},
        {"left over from before the move", "Default\\Cookies", {"Default/Cookies", "Default/Network/Cookies"},
         {"Default/Cookies", "Default/Network/Cookies"}},
        {"no cookies at all", "Default\\Cookies", {}, {}},
        {"another profile", "Profile 2\\Cookies", {"Profile 2/Network/Cookies", "Default/Network/Cookies"},
         {"Profile 2/Network/Cookies"}},
        {"already the new place", "Default\\Network\\Cookies", {"Default/Network/Cookies"},
         {"Default/Network/Cookies"}},
        {"other files keep their own place", "Default\\History", {"Default/Network/History"}, {"Default/History"}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        TempDir home;
        const std::string userData = home.file("config/google-chrome/");
        std::filesystem::create_directories(userData + "Default");
        for (const auto& file : test.existing)
            home.writeFile("config/google-chrome/" + file, "SQLite format 3");
        ScopedPathTemplates paths(
            TFillerEnvironment{{{"HOME", home.path().string()}, {"XDG_CONFIG_HOME", home.file("config")}}});

        std::vector<std::string> expanded{"stale"};
        TFerroxTemplate::ExpandPath(std::string("<$FOLDERID_LocalAppData>\\Google\\Chrome\\User Data\\") +
                                        test.templatePath,
                                    expanded);
        std::vector<std::string> expected;
        for (const auto& path : test.expected)
            expected.push_back(userData + path);
        EXPECT_EQ(expanded, expected);
    }
}

} // namespace
