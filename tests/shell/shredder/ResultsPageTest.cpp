#include "shell/shredder/ResultsPage.h"

#include "controls/ScreenDpi.h"
#include "controls/style/StyleApplier.h"
#include "controls/style/StyleRecord.h"

#include <QColor>
#include <QFontMetrics>
#include <QImage>
#include <QWidget>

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

TEST(ResultsCategoriserTest, EntriesKeepItemsWithLineBreaksWholeAndTheirReason)
{
    const std::vector<TShredStatusEntry> entries = {
        {"file:///tmp/two\nlines=1", TShredOutcome::Shredded, ""},
        {"file:///tmp/locked", TShredOutcome::Failed, "open: Permission denied"},
        {"file:///tmp/link", TShredOutcome::Shredded, "symbolic link: removed, its target left alone"},
    };
    const std::vector<TResultRow> expected = {
        {"file:///tmp/two\nlines=1", TResultCategory::Shredded, ""},
        {"file:///tmp/locked", TResultCategory::Failed, "open: Permission denied"},
        {"file:///tmp/link", TResultCategory::Shredded, "symbolic link: removed, its target left alone"},
    };
    EXPECT_EQ(ResultRowsFromEntries(entries), expected);
    EXPECT_EQ(ResultStatusText(expected[1]), "failed: open: Permission denied");
    EXPECT_EQ(ResultStatusText({"x", TResultCategory::Failed, ""}), "failed");
    EXPECT_EQ(ResultStatusText(expected[0]), "shredded");
    EXPECT_EQ(ResultStatusText(expected[2]), "shredded: symbolic link: removed, its target left alone");
    EXPECT_EQ(ResultStatusText({"x", TResultCategory::Queued, ""}), "queued");
}

// A name is one row the user can read: the path the item names (never the item's internal form),
// line breaks, control characters and bytes that are not UTF-8 shown as escapes, and a bad byte
// never looking like the replacement character.
TEST(ResultsPageLayoutTest, NamesAreShownAsPathsEscapedOnOneLine)
{
    StartStyles({});
    QWidget host;
    TSecureFileShredderTable table(&host);
    table.FillResults(std::vector<TResultRow>{
        {"file:///tmp/report.txt\n[26-12-14 23:59:59] [!] stopped", TResultCategory::Failed, "find: not found"},
        {"file:///tmp/doc-\xE9t\xE9.txt", TResultCategory::Shredded, ""},
        {"file:///tmp/doc-\xEF\xBF\xBDt\xEF\xBF\xBD.txt", TResultCategory::Shredded, ""},
        {"/tmp/dropped as it was", TResultCategory::Shredded, ""},
        {"sqlite3table://7@moz_places@/home/u/.mozilla/firefox/p/places.sqlite", TResultCategory::Shredded, ""},
    });
    ASSERT_EQ(table.FailedCategory()->RowCount(), 1);
    EXPECT_EQ(table.FailedCategory()->Rows[0].Cells.GetCell(0)->Text(),
              "/tmp/report.txt\\n[26-12-14 23:59:59] [!] stopped");
    const char* const shredded[] = {
        "/tmp/doc-\\xE9t\\xE9.txt",
        "/tmp/doc-\xEF\xBF\xBDt\xEF\xBF\xBD.txt",
        "/tmp/dropped as it was",
        "/home/u/.mozilla/firefox/p/places.sqlite (table moz_places)",
    };
    ASSERT_EQ(table.ShreddedCategory()->RowCount(), 4);
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(table.ShreddedCategory()->Rows[row].Cells.GetCell(0)->Text(), shredded[row]);
}

// Whether any pixel of IMAGE in the columns [LEFT, RIGHT) between TOP and BOTTOM differs from
// BACKGROUND.
bool HasInk(const QImage& image, int left, int right, int top, int bottom, const QColor& background)
{
    for (int y = std::max(top, 0); y < std::min(bottom, image.height()); ++y)
        for (int x = std::max(left, 0); x < std::min(right, image.width()); ++x)
            if (image.pixelColor(x, y) != background)
                return true;
    return false;
}

// The page is filled again at every show: a list that only grew adds its new rows to those shown,
// any other list (a status changed, rows gone) is shown anew, and the table always reads as the
// list given would read in an empty table.
TEST(ResultsPageLayoutTest, EachFillShowsTheListGivenWhateverWasShownBefore)
{
    StartStyles({});
    const auto texts = [](const TKorvexPravelTableDataCategory* category) {
        std::vector<std::string> lines;
        for (int row = 0; row < category->RowCount(); ++row)
            lines.push_back(category->Rows[row].Cells.GetCell(0)->Text() + "|" +
                            category->Rows[row].Cells.GetCell(1)->Text());
        return lines;
    };
    using Lines = std::vector<std::string>;
    const TResultRow aQueued{"/tmp/a", TResultCategory::Queued, ""};
    const TResultRow aShredded{"/tmp/a", TResultCategory::Shredded, ""};
    const TResultRow bFailed{"/tmp/b", TResultCategory::Failed, "in use"};
    const TResultRow cShredded{"/tmp/c", TResultCategory::Shredded, "link removed"};
    QWidget host;
    TSecureFileShredderTable table(&host);

    table.FillResults(std::vector<TResultRow>{aQueued});
    table.FillResults(std::vector<TResultRow>{aQueued, bFailed});
    EXPECT_EQ(table.Header().Number(), "2");
    EXPECT_EQ(table.Header().Text(), "files processed");
    EXPECT_EQ(texts(table.QueuedCategory()), Lines{"/tmp/a|queued"});
    EXPECT_EQ(texts(table.FailedCategory()), Lines{"/tmp/b|failed: in use"});

    table.FillResults(std::vector<TResultRow>{aShredded, bFailed, cShredded});
    EXPECT_EQ(table.Header().Number(), "3");
    EXPECT_EQ(table.Header().Text(), "files processed");
    EXPECT_EQ(texts(table.QueuedCategory()), Lines{});
    EXPECT_EQ(texts(table.FailedCategory()), Lines{"/tmp/b|failed: in use"});
    EXPECT_EQ(texts(table.ShreddedCategory()), (Lines{"/tmp/a|shredded", "/tmp/c|shredded: link removed"}));

    table.QueuedCategory()->SetOpened(false);
    table.FillResults(std::vector<TResultRow>{aShredded, bFailed, cShredded});
    EXPECT_TRUE(table.QueuedCategory()->Opened());
    EXPECT_EQ(texts(table.ShreddedCategory()), (Lines{"/tmp/a|shredded", "/tmp/c|shredded: link removed"}));

    table.FillResults(std::vector<TResultRow>{cShredded});
    EXPECT_EQ(table.Header().Number(), "1");
    EXPECT_EQ(table.Header().Text(), "file processed");
    EXPECT_EQ(texts(table.FailedCategory()), Lines{});
    EXPECT_EQ(texts(table.ShreddedCategory()), Lines{"/tmp/c|shredded: link removed"});

    table.FillResults(std::vector<TResultRow>{});
    EXPECT_EQ(table.Header().Number(), "0");
    EXPECT_EQ(table.Header().Text(), "files processed");
    EXPECT_EQ(texts(table.ShreddedCategory()), Lines{});
}

// At the window's fixed width (880 pixels at 96 dpi, half as wide again at 144) a failed item
// with a long path still shows its whole reason: the item is cut in the middle instead, and is
// shown whole in a tool tip.
TEST(ResultsPageLayoutTest, TheReasonOfAFailedItemStaysInViewBesideALongItem)
{
    StartStyles({});
    const std::string item = "/home/user/" + std::string(24, 'd') + "/.mozilla/firefox/abcd1234.default-release/" +
                             std::string(30, 'e') + "/places.sqlite";
    const TResultRow failed{item, TResultCategory::Failed,
                            "The database is in use by another program. Close the browser first."};
    for (const int dpi : {96, 144}) {
        const ScopedScreenDpi pin(dpi);
        QWidget host;
        host.resize(DefaultStyle().Window.ScaledWidth(), DefaultStyle().Window.ScaledHeight());
        TSecureFileShredderTable table(&host);
        table.setGeometry(host.rect());
        ApplyStyleToControlTree(&host, DefaultStyle());
        table.FillResults(std::vector<TResultRow>{failed});
        host.show();
        const QImage picture = table.grab().toImage();

        const TKorvexPravelTableColumnHeader& name = table.Headers().GetHeader(0);
        const TKorvexPravelTableColumnHeader& status = table.Headers().GetHeader(1);
        const QFontMetrics data(table.Painter().Look().Data.Font);
        const int statusRight = status.ComputedLeft + status.ComputedWidth;
        EXPECT_GE(status.ComputedWidth, data.horizontalAdvance(QString::fromStdString(ResultStatusText(failed))))
            << dpi;
        EXPECT_LE(statusRight, table.width()) << dpi;

        const EdgeRect row = table.FailedCategory()->Rows[0].LayoutRect;
        const QColor background = picture.pixelColor(1, (row.Top + row.Bottom) / 2);
        // The reason is drawn in its column, nothing runs into the gap before it or past its end.
        EXPECT_TRUE(HasInk(picture, status.ComputedLeft, statusRight, row.Top + 1, row.Bottom - 1, background)) << dpi;
        EXPECT_FALSE(HasInk(picture, name.ComputedLeft + name.ComputedWidth + 1, status.ComputedLeft - 1, row.Top + 1,
                            row.Bottom - 1, background))
            << dpi;
        EXPECT_FALSE(HasInk(picture, statusRight + 1, table.width(), row.Top + 1, row.Bottom - 1, background)) << dpi;
        // The item is cut (in the middle: its file name stays) and shown whole on pointing at it.
        const int middle = (row.Top + row.Bottom) / 2;
        EXPECT_EQ(table.Painter().CutTextAt(name.ComputedLeft + 5, middle), std::optional<std::string>(item)) << dpi;
        EXPECT_EQ(table.Painter().CutTextAt(status.ComputedLeft + 5, middle), std::nullopt) << dpi;
    }
}

} // namespace
