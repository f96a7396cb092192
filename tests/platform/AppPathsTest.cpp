/*
 * Checks the path helpers of the platform layer: the folder of the running program, user base
 * folders taken from the environment, the home folder, the pick of the first folder holding a
 * name, the program name read from a link target, and where data and library files are looked up.
 * Tests that override the program file name with SetProgramFileNameForTesting set it back to ""
 * before they end, so later tests see the real program again. ScopedVariable sets or unsets one
 * environment variable for the block it lives in.
 */
#include "platform/AppPaths.h"

#include "support/ScopedVariable.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>
#include <optional>
#include <pwd.h>
#include <string>
#include <unistd.h>

TEST(AppPathsTest, FolderOfOverriddenProgramEndsWithSeparator)
{
    const testsupport::TempDir folder;
    platform::SetProgramFileNameForTesting(folder.file("korvex/Korvex3Shredder"));
    // The folder keeps its trailing separator: "<tmp>/korvex/Korvex3Shredder" gives
    // "<tmp>/korvex/".
    EXPECT_EQ(platform::ProgramFolder(), folder.file("korvex/"));
    // An empty name drops the override, and the folder of the real program must still end in '/'.
    platform::SetProgramFileNameForTesting("");
    EXPECT_NE(platform::ProgramFileName(), folder.file("korvex/Korvex3Shredder"));
    EXPECT_EQ(platform::ProgramFolder().back(), '/');
}

using testsupport::ScopedVariable;

TEST(AppPathsTest, UserBaseFolderTakesAbsoluteVariableElseHome)
{
    // HOME is fixed, so every fallback below is predictable: "/home/tester" plus the suffix
    // "/.local/state".
    const ScopedVariable home("HOME", "/home/tester");
    {
        const ScopedVariable state("XDG_STATE_HOME", "/var/state");
        EXPECT_EQ(platform::UserBaseFolder("XDG_STATE_HOME", "/.local/state"), "/var/state");
    }
    {
        // A value that is not absolute is ignored, just as if the variable were unset.
        const ScopedVariable state("XDG_STATE_HOME", "relative/state");
        EXPECT_EQ(platform::UserBaseFolder("XDG_STATE_HOME", "/.local/state"), "/home/tester/.local/state");
    }
    {
        // nullptr unsets the variable, and EnvironmentVariable then gives "" for it.
        const ScopedVariable state("XDG_STATE_HOME", nullptr);
        EXPECT_EQ(platform::UserBaseFolder("XDG_STATE_HOME", "/.local/state"), "/home/tester/.local/state");
        EXPECT_EQ(platform::EnvironmentVariable("XDG_STATE_HOME"), "");
    }
}

TEST(AppPathsTest, HomeFolderFallsBackToPasswordDatabase)
{
    // With HOME unset, the only source left is the password entry of the effective user.
    const ScopedVariable home("HOME", nullptr);
    const passwd* entry = ::getpwuid(::geteuid());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(platform::HomeFolder(), entry->pw_dir);
}

TEST(AppPathsTest, FirstFolderHoldingTakesTheFirstFolderThatHasTheName)
{
    // Builds a predicate that is true only for the exact strings given, so "/s/locale" without its
    // slash does not count as "/s/locale/".
    const auto existing = [](std::initializer_list<const char*> names) {
        return [set = std::vector<std::string>(names.begin(), names.end())](const std::string& path) {
            return std::find(set.begin(), set.end(), path) != set.end();
        };
    };
    struct Case {
        std::vector<std::string> folders;
        std::function<bool(const std::string&)> exists;
        std::string expected;
    };
    // The first folder that holds the name wins, even when a later one holds it too. When no
    // folder holds it, the first candidate is given, and an empty folder list gives "".
    const std::vector<Case> cases{
        {{"/b/", "/s/"}, existing({"/b/locale/", "/s/locale/"}), "/b/locale/"},
        {{"/b/", "/s/"}, existing({"/s/locale/"}), "/s/locale/"},
        // Found nowhere: the first place, so a message names where it was looked for first.
        {{"/b/", "/s/"}, existing({}), "/b/locale/"},
        {{"/b/", "/s/"}, existing({"/s/locale"}), "/b/locale/"},
        {{}, existing({"/locale/"}), ""},
    };
    // The folder count is streamed so that a failing case can be told apart.
    for (const Case& c : cases)
        EXPECT_EQ(platform::FirstFolderHolding(c.folders, "locale/", c.exists), c.expected) << c.folders.size();
}

TEST(AppPathsTest, ReplacedProgramFileIsStartedAtItsName)
{
    // Only this one path exists, so a target can be cut back to it but to no other name.
    const auto exists = [](const std::string& path) { return path == "/usr/bin/Korvex3Shredder"; };
    // " (deleted)" is dropped only when the name left over exists. A bare " (deleted)" leaves "",
    // which does not exist, so the text is kept whole.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"/usr/bin/Korvex3Shredder", "/usr/bin/Korvex3Shredder"},
        {"/usr/bin/Korvex3Shredder (deleted)", "/usr/bin/Korvex3Shredder"},
        // Removed and not replaced: the kernel's text stays, so nothing else gets started under the name.
        {"/opt/gone/Korvex3Shredder (deleted)", "/opt/gone/Korvex3Shredder (deleted)"},
        {" (deleted)", " (deleted)"},
    };
    for (const auto& [target, expected] : cases)
        EXPECT_EQ(platform::ProgramPathFromLinkTarget(target, exists), expected) << target;
}

// A program in <root>/bin/ of a real folder tree: its files beside it win, else the installed
// share (or private library) folder below the same root holds them.
TEST(AppPathsTest, ProgramFilesAreFoundBesideTheProgramThenInTheInstalledFolders)
{
    // A real tree is needed because the lookups below test whether files exist.
    const testsupport::TempDir root;
    const std::string bin = root.file("bin") + "/";
    std::filesystem::create_directories(bin);
    platform::SetProgramFileNameForTesting(bin + "Korvex3Shredder");
    const std::string share = platform::InstalledDataFolder();
    const std::string lib = platform::InstalledLibraryFolder();
    EXPECT_EQ(share, root.file("share/korvex3shredder") + "/");
    // rfind with position 0 is a starts-with test, and ends_with checks the end. Whatever stands
    // between "lib/" and "korvex3shredder/" is left open.
    EXPECT_EQ(lib.rfind(root.path().string() + "/lib/", 0), 0u) << lib;
    EXPECT_TRUE(lib.ends_with("/korvex3shredder/")) << lib;

    // Nothing exists yet, and the path beside the program is given even though it is missing.
    EXPECT_EQ(platform::ProgramDataPath("locale/"), bin + "locale/");
    std::filesystem::create_directories(share + "locale");
    std::filesystem::create_directories(share + "help");
    root.writeFile("share/korvex3shredder/help/Korvex.de.html", "<p>Hilfe</p>");
    // Once share/locale exists, the installed folder is chosen.
    EXPECT_EQ(platform::ProgramDataPath("locale/"), share + "locale/");
    EXPECT_EQ(platform::ProgramDataPath("help/Korvex.de.html"), share + "help/Korvex.de.html");
    // Each full name is looked up on its own: the help folder exists under share, but this file
    // does not, so the path beside the program is given.
    EXPECT_EQ(platform::ProgramDataPath("help/Korvex.fr.html"), bin + "help/Korvex.fr.html");
    std::filesystem::create_directories(bin + "locale");
    // As soon as the file exists beside the program, that copy wins over the installed one.
    EXPECT_EQ(platform::ProgramDataPath("locale/"), bin + "locale/");
    // Data and libraries do not stand in for each other.
    EXPECT_EQ(platform::ProgramLibraryPath("help/Korvex.de.html"), bin + "help/Korvex.de.html");
    std::filesystem::create_directories(lib + "x64");
    // Only ProgramLibraryPath looks in the library folder. The next line shows that a data lookup
    // passes it over.
    EXPECT_EQ(platform::ProgramLibraryPath("x64"), lib + "x64");
    EXPECT_EQ(platform::ProgramDataPath("x64"), bin + "x64");
    // Drops the override so the tests that follow see the real program.
    platform::SetProgramFileNameForTesting("");
}
