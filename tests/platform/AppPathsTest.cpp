#include "platform/AppPaths.h"

#include "support/ScopedVariable.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <pwd.h>
#include <string>
#include <unistd.h>

TEST(AppPathsTest, FolderOfOverriddenProgramEndsWithSeparator)
{
    platform::SetProgramFileNameForTesting("/opt/korvex/Korvex3Shredder");
    EXPECT_EQ(platform::ProgramFolder(), "/opt/korvex/");
    platform::SetProgramFileNameForTesting("");
    EXPECT_NE(platform::ProgramFileName(), "/opt/korvex/Korvex3Shredder");
    EXPECT_EQ(platform::ProgramFolder().back(), '/');
}

using testsupport::ScopedVariable;

TEST(AppPathsTest, UserBaseFolderTakesAbsoluteVariableElseHome)
{
    const ScopedVariable home("HOME", "/home/tester");
    {
        const ScopedVariable state("XDG_STATE_HOME", "/var/state");
        EXPECT_EQ(platform::UserBaseFolder("XDG_STATE_HOME", "/.local/state"), "/var/state");
    }
    {
        const ScopedVariable state("XDG_STATE_HOME", "relative/state");
        EXPECT_EQ(platform::UserBaseFolder("XDG_STATE_HOME", "/.local/state"), "/home/tester/.local/state");
    }
    {
        const ScopedVariable state("XDG_STATE_HOME", nullptr);
        EXPECT_EQ(platform::UserBaseFolder("XDG_STATE_HOME", "/.local/state"), "/home/tester/.local/state");
        EXPECT_EQ(platform::EnvironmentVariable("XDG_STATE_HOME"), "");
    }
}

TEST(AppPathsTest, HomeFolderFallsBackToPasswordDatabase)
{
    const ScopedVariable home("HOME", nullptr);
    const passwd* entry = ::getpwuid(::geteuid());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(platform::HomeFolder(), entry->pw_dir);
}
