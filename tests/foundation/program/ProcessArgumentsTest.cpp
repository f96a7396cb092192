/*
 * Tests argument parsing. HasSwitch looks through the arguments stored by SetProcessArguments.
 * WithAbsoluteFileNames, FileNameParameters and SwitchParameters split a vector at its first "--"
 * into switches and file names.
 */
#include "foundation/program/ProcessArguments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

TEST(ProcessArgumentsTest, SwitchNeedsExactlyOneLeadingDashOrSlashAndExactCase)
{
    struct Case {
        const char* parameter;
        bool counts;
    };
    const Case cases[] = {
        {"-portable", true}, {"/portable", true}, {"--portable", false},
        {"-Portable", false}, {"portable", false}, {"-portablex", false},
    };
    for (const auto& c : cases) {
        // The switch is placed after another argument, and each case also rules out a partial or
        // case-differing match.
        SetProcessArguments({"first", c.parameter});
        EXPECT_EQ(HasSwitch("portable"), c.counts) << c.parameter;
    }
    SetProcessArguments({});
}

// After "--" come files to shred: never switches, every byte kept, relative ones put behind the
// folder the program was started in.
TEST(ProcessArgumentsTest, FileNamesFollowTheEndOfSwitchesAsTheirBytes)
{
    // Only the switch before "--" counts; the same spelling after it is a file name.
    SetProcessArguments({"-dyslexic", "--", "/portable", "-dyslexic"});
    EXPECT_TRUE(HasSwitch("dyslexic"));
    EXPECT_FALSE(HasSwitch("portable")) << "a file named /portable is no switch";
    SetProcessArguments({});

    struct Case {
        std::vector<std::string> parameters;
        std::string folder;
        std::vector<std::string> absolute;
        std::vector<std::string> files;
        std::vector<std::string> refused;
    };
    // Without "--" nothing is changed, and a trailing "--" adds no files. A later "--" and a
    // whitespace-only name are files too. Folder "/" gives "/x", not "//x". An empty folder
    // refuses relative names: they are left out of the result and reported instead.
    const Case cases[] = {
        {{"--lang", "de"}, "/home/u", {"--lang", "de"}, {}, {}},
        {{"--lang", "de", "--"}, "/home/u", {"--lang", "de", "--"}, {}, {}},
        {{"-l", "de", "--", "doc-\xE9t\xE9.txt", "/tmp/a\nb", "--", "   "},
         "/home/u",
         {"-l", "de", "--", "/home/u/doc-\xE9t\xE9.txt", "/tmp/a\nb", "/home/u/--", "/home/u/   "},
         {"/home/u/doc-\xE9t\xE9.txt", "/tmp/a\nb", "/home/u/--", "/home/u/   "},
         {}},
        {{"--", "x", "/abs"}, "/", {"--", "/x", "/abs"}, {"/x", "/abs"}, {}},
        {{"--", "x", "/abs"}, "", {"--", "/abs"}, {"/abs"}, {"x"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> refused;
        // Relative names that cannot be made absolute are collected in the refused list.
        const std::vector<std::string> absolute = WithAbsoluteFileNames(c.parameters, c.folder, &refused);
        EXPECT_EQ(absolute, c.absolute) << c.folder;
        EXPECT_EQ(FileNameParameters(absolute), c.files) << c.folder;
        EXPECT_EQ(refused, c.refused) << c.folder;
        // SwitchParameters is everything before the first "--", taken from the input.
        EXPECT_EQ(SwitchParameters(absolute),
                  std::vector<std::string>(c.parameters.begin(),
                                           std::find(c.parameters.begin(), c.parameters.end(), "--")));
    }
}
