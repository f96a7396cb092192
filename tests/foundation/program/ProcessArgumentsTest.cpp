#include "foundation/program/ProcessArguments.h"

#include <gtest/gtest.h>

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
        SetProcessArguments({"first", c.parameter});
        EXPECT_EQ(HasSwitch("portable"), c.counts) << c.parameter;
    }
    SetProcessArguments({});
}
