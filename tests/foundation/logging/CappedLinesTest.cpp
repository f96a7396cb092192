/*
 * Checks a list of lines that keeps only the newest lines up to a cap and counts how many it
 * dropped. Lines go in by single or grouped Append, Copy returns a snapshot of the kept lines and
 * the dropped count, and Clear empties both.
 */
#include "foundation/logging/CappedLines.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::string>;

TEST(CappedLinesTest, KeepsTheNewestLinesUpToItsCapAndCountsTheRest)
{
    // Each case appends its groups in order to a list of cap 3; a group of one is a single Append.
    const struct {
        const char* name;
        std::vector<Lines> groups;
        Lines kept;
        std::size_t dropped;
    } cases[] = {
        {"under the cap", {{"a"}, {"b"}}, {"a", "b"}, 0},
        {"exactly the cap", {{"a"}, {"b"}, {"c"}}, {"a", "b", "c"}, 0},
        {"single lines over the cap", {{"a"}, {"b"}, {"c"}, {"d"}, {"e"}}, {"c", "d", "e"}, 2},
        {"a group crossing the cap", {{"a", "b"}, {"c", "d"}}, {"b", "c", "d"}, 1},
        {"a group larger than the cap", {{"a"}, {"b", "c", "d", "e", "f"}}, {"d", "e", "f"}, 3},
    };
    for (const auto& c : cases) {
        TCappedLines lines(3);
        for (const Lines& group : c.groups) {
            // A one-line group goes through the single-line Append, so both overloads are used.
            if (group.size() == 1)
                lines.Append(group.front());
            else
                lines.Append(group);
        }
        // Worked case: cap 3 with {a} and then {b,c,d,e,f} makes six lines in all; the newest
        // three, d, e and f, stay and three are counted as dropped.
        const TCappedLines::Snapshot copy = lines.Copy();
        EXPECT_EQ(copy.Lines, c.kept) << c.name;
        EXPECT_EQ(copy.Dropped, c.dropped) << c.name;
        EXPECT_EQ(lines.Count(), c.kept.size()) << c.name;
    }
}

TEST(CappedLinesTest, ClearForgetsTheDroppedLinesToo)
{
    TCappedLines lines(2);
    lines.Append(Lines{"a", "b", "c"});
    // Clear resets the dropped count too. After a, b and c go into a list of cap 2, one line is
    // dropped, yet after Clear and d the count is 0.
    lines.Clear();
    lines.Append("d");
    const TCappedLines::Snapshot copy = lines.Copy();
    EXPECT_EQ(copy.Lines, Lines{"d"});
    EXPECT_EQ(copy.Dropped, 0u);
}

} // namespace
