/*
 * TextLines splits on newlines, gives nothing for empty text, and drops only the empty piece after
 * a final newline.
 */
#include "foundation/TextLines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(TextLinesTest, OnlyTheEmptyEndIsDropped)
{
    EXPECT_EQ(TextLines(""), std::vector<std::string>{});
    EXPECT_EQ(TextLines("a=1\nb=2\n"), (std::vector<std::string>{"a=1", "b=2"}));
    EXPECT_EQ(TextLines("a=1\n\nb=2"), (std::vector<std::string>{"a=1", "", "b=2"}));
}

} // namespace
