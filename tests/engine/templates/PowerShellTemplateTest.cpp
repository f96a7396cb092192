/*
 * Checks that a PowerShell template keeps its added command, but after Populate lists no items and
 * counts zero.
 */
#include "engine/templates/PowerShellTemplate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(PowerShellTemplateTest, KeepsCommandsAndListsNothing)
{
    TFerroxDatabasePowerShellTemplate recycler("Recycler", "Recycler-Id", "System", false);
    recycler.AddEntry("Clear-RecycleBin -force -ErrorAction:Ignore");
    recycler.Populate();
    EXPECT_TRUE(recycler.Items.empty());
    EXPECT_EQ(recycler.GetCount(), 0);
    EXPECT_EQ(recycler.Commands(), std::vector<std::string>{"Clear-RecycleBin -force -ErrorAction:Ignore"});
}

} // namespace
