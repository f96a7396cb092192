/*
 * Tests the console help switches. GlimmetConsoleHelpStartup registers the Basic and Automation
 * groups, and each item's IsGiven shows whether its switch appears in the arguments set through
 * SetProcessArguments. The fixture's TearDown tears the help down and empties the arguments so
 * each test starts fresh. Other tests cover renaming a TCommandLineParameterItem and copying a
 * TCLPGroup with Assign.
 */
#include "foundation/program/CommandLineSwitches.h"
#include "foundation/program/ProcessArguments.h"

#include <gtest/gtest.h>

namespace {

class ConsoleHelpTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        GlimmetConsoleHelpTeardown();
        SetProcessArguments({});
    }
};

// Collects item names in group order for whole-list comparisons.
std::vector<std::string> namesOf(const TCLPGroup& group)
{
    std::vector<std::string> names;
    for (std::size_t i = 0; i < group.Items.Count(); ++i)
        names.push_back(group.Items[i].Name);
    return names;
}

} // namespace

TEST_F(ConsoleHelpTest, SwitchIsGivenOnlyWithOneDashOrSlashAndExactCase)
{
    struct Case {
        std::vector<std::string> arguments;
        bool given;
    };
    // A switch counts only with one leading '-' or '/', exact case and the whole word; it may
    // appear at any position, and an empty argument list gives false.
    const Case cases[] = {
        {{"-help"}, true},   {{"/help"}, true},           {{"--help"}, false},         {{"-HELP"}, false},
        {{"help"}, false},   {{"-helpme"}, false},        {{"x", "-silent", "/help"}, true}, {{}, false},
    };
    for (const Case& c : cases) {
        SetProcessArguments(c.arguments);
        GlimmetConsoleHelpStartup();
        const std::string shown = c.arguments.empty() ? "(none)" : c.arguments.back();
        // Item 0 of the Basic group is the help switch, as the next test shows.
        EXPECT_EQ(BasicParameterGroup().Items[0].IsGiven, c.given) << shown;
    }
}

TEST_F(ConsoleHelpTest, StartupRegistersTheBuiltInGroupsOnce)
{
    SetProcessArguments({"-silent"});
    GlimmetConsoleHelpStartup();
    // The second startup call adds no groups, so the count stays two.
    GlimmetConsoleHelpStartup();

    ASSERT_EQ(CommandLineParameters().Count(), 2u);
    const TCLPGroup& basic = CommandLineParameters()[0];
    const TCLPGroup& automation = CommandLineParameters()[1];
    EXPECT_EQ(basic.Name, "Basic");
    EXPECT_EQ(basic.Description, "");
    EXPECT_EQ(namesOf(basic), (std::vector<std::string>{"help", "verbose"}));
    EXPECT_EQ(basic.Items[0].Description, "shows this page");
    EXPECT_EQ(basic.Items[1].Description, "displays more output");
    EXPECT_EQ(automation.Name, "Automation");
    EXPECT_EQ(automation.Description, "Options to automate this program");
    EXPECT_EQ(namesOf(automation), std::vector<std::string>{"silent"});
    EXPECT_EQ(automation.Items[0].Description, "avoid unnecessary output");
    EXPECT_TRUE(automation.Items[0].IsGiven);
    // AutomationParameterGroup refers to the registered entry itself, not a copy.
    EXPECT_EQ(&AutomationParameterGroup(), &automation);
}

TEST_F(ConsoleHelpTest, RenamedItemKeepsItsFirstNameAndTakesTheSwitchAgain)
{
    SetProcessArguments({"-second"});
    TCommandLineParameterItem item;
    item.SetName("first");
    EXPECT_FALSE(item.IsGiven);
    // SetName keeps the first name it was given in FirstName and checks the arguments again for
    // the new name.
    item.SetName("second");
    EXPECT_EQ(item.Name, "second");
    EXPECT_EQ(item.FirstName, "first");
    EXPECT_TRUE(item.IsGiven);
    // The answer is taken when the name is set, not when it is asked.
    SetProcessArguments({});
    // IsGiven was fixed when the name was set, so emptying the arguments does not change it.
    EXPECT_TRUE(item.IsGiven);
}

TEST_F(ConsoleHelpTest, AssigningAGroupCopiesItsItems)
{
    TCLPGroup source;
    source.Name = "Basic";
    source.Description = "d";
    // AddParameter returns the new item, so SetName can be chained and FirstName becomes "a".
    source.AddParameter("a", "first").SetName("b");
    TCLPGroup copy;
    copy.AddParameter("stale", "");
    // Assign drops the target's existing "stale" item and makes separate copies of the source
    // items.
    copy.Assign(source);

    EXPECT_EQ(copy.Name, "Basic");
    EXPECT_EQ(copy.Description, "d");
    ASSERT_EQ(copy.Items.Count(), 1u);
    EXPECT_EQ(copy.Items[0].Name, "b");
    EXPECT_EQ(copy.Items[0].FirstName, "a");
    EXPECT_EQ(copy.Items[0].Description, "first");
    EXPECT_NE(&copy.Items[0], &source.Items[0]);
}
