#include "shell/shredder/ResultsPage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct LineCase {
    const char* line;
    std::string item;
    TResultCategory category;
};

TEST(ResultsCategoriserTest, SplitsAtTheLastEqualsSignAndReadsTheStatus)
{
    const LineCase cases[] = {
        {"file:///tmp/a=1", "file:///tmp/a", TResultCategory::Shredded},
        {"file:///tmp/a=2", "file:///tmp/a", TResultCategory::Failed},
        {"file:///tmp/a=7", "file:///tmp/a", TResultCategory::Failed},
        {"file:///tmp/a=0", "file:///tmp/a", TResultCategory::Queued},
        {"file:///tmp/a=b=c.txt=1", "file:///tmp/a=b=c.txt", TResultCategory::Shredded},
        {"file:///tmp/x==2", "file:///tmp/x=", TResultCategory::Failed},
        {"sqlite3table://3@moz_places@/p/places.sqlite=1\r", "sqlite3table://3@moz_places@/p/places.sqlite",
         TResultCategory::Shredded},
        {"file:///tmp/a=", "file:///tmp/a", TResultCategory::Failed},
        {"no separator", "no separator", TResultCategory::Failed},
    };
    for (const auto& c : cases) {
        const TResultRow row = CategoriseResultLine(c.line);
        EXPECT_EQ(row.Item, c.item) << c.line;
        EXPECT_EQ(row.Category, c.category) << c.line;
        EXPECT_TRUE(row.Reason.empty()) << c.line;
    }
}

TEST(ResultsCategoriserTest, EntriesKeepItemsWithLineBreaksWholeAndFailedOnesTheirReason)
{
    const std::vector<TShredStatusEntry> entries = {
        {"file:///tmp/two\nlines=1", TShredOutcome::Shredded, ""},
        {"file:///tmp/locked", TShredOutcome::Failed, "open: Permission denied"},
        {"file:///tmp/ok", TShredOutcome::Shredded, "stale text never shown"},
    };
    const std::vector<TResultRow> expected = {
        {"file:///tmp/two\nlines=1", TResultCategory::Shredded, ""},
        {"file:///tmp/locked", TResultCategory::Failed, "open: Permission denied"},
        {"file:///tmp/ok", TResultCategory::Shredded, ""},
    };
    EXPECT_EQ(ResultRowsFromEntries(entries), expected);
    EXPECT_EQ(ResultStatusText(expected[1]), "failed: open: Permission denied");
    EXPECT_EQ(ResultStatusText({"x", TResultCategory::Failed, ""}), "failed");
    EXPECT_EQ(ResultStatusText(expected[0]), "shredded");
    EXPECT_EQ(ResultStatusText({"x", TResultCategory::Queued, ""}), "queued");
}

TEST(ResultsCategoriserTest, TextLinesDropOnlyTheEmptyEnd)
{
    EXPECT_EQ(TextLines(""), std::vector<std::string>{});
    EXPECT_EQ(TextLines("a=1\nb=2\n"), (std::vector<std::string>{"a=1", "b=2"}));
    EXPECT_EQ(TextLines("a=1\n\nb=2"), (std::vector<std::string>{"a=1", "", "b=2"}));
}

} // namespace
