#include "platform/AppPaths.h"

#include <gtest/gtest.h>

TEST(AppPathsTest, FolderOfOverriddenProgramEndsWithSeparator)
{
    platform::SetProgramFileNameForTesting("/opt/korvex/Korvex3Shredder");
    EXPECT_EQ(platform::ProgramFolder(), "/opt/korvex/");
    platform::SetProgramFileNameForTesting("");
    EXPECT_NE(platform::ProgramFileName(), "/opt/korvex/Korvex3Shredder");
    EXPECT_EQ(platform::ProgramFolder().back(), '/');
}
