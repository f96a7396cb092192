/*
 * Checks that TFerroxTemplate::ExpandPath turns a template path with placeholders and backslash
 * separators into absolute paths under a temporary HOME, and that it yields nothing for a Windows
 * known folder, for a placeholder that nothing fills, or for a relative result.
 */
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

struct ExpandCase {
    const char* name;
    const char* templatePath;
    std::vector<std::string> expected; // relative to HOME
};

TEST(ExpandPathTest, ExpandsToEveryLinuxFolderAndNeverToAWindowsShapedOne)
{
    TempDir temp;
    // HOME is taken in canonical form, so expected paths joined by plain concatenation contain no
    // link or '..' that could spell a folder differently.
    const std::string home = std::filesystem::canonical(temp.path()).string();
    for (const char* folder : {".config/chromium/Default", ".config/chromium/Profile 1",
                               ".local/share/Google/Chrome/User Data/Default", ".cache/thumbnails"})
        std::filesystem::create_directories(home + "/" + folder);
    const std::vector<ExpandCase> cases = {
        {"every profile", "<$CHROMIUMPROFILE>\\History",
         {".config/chromium/Default/History", ".config/chromium/Profile 1/History"}},
        {"a folder below an XDG base folder", "<$XDG_CACHE_HOME>\\thumbnails\\", {".cache/thumbnails/"}},
        {"a Windows known folder stays unfilled even where its path exists",
         "<$FOLDERID_LocalAppData>\\Google\\Chrome\\User Data\\Default\\History", {}},
        {"a browser that is not installed", "<$VIVALDIPROFILE>\\History", {}},
        {"a relative result is dropped", "relative\\path", {}},
        {"an absolute path without placeholders", "/etc/x", {"/etc/x"}},
    };
    ScopedPathTemplates paths(TFillerEnvironment{{{"HOME", home}}});
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // The vector is seeded with a stale entry, so the cases that expect nothing pass only if
        // ExpandPath replaces the vector's contents rather than appending to it.
        std::vector<std::string> expanded{"stale"};
        TFerroxTemplate::ExpandPath(test.templatePath, expanded);
        std::vector<std::string> expected;
        for (const auto& path : test.expected)
            expected.push_back(path.starts_with('/') ? path : home + "/" + path);
        EXPECT_EQ(expanded, expected);
    }
}

} // namespace
