// The results page follows the controller's results: a long list arrives whole (in parts, each
// row once), a later show adds only the results that came since and keeps the rows it made, and
// results that started over are shown anew.

#include "shell/shredder/ResultsPage.h"

#include "controls/style/StyleRecord.h"

#include "ShredderScreensTestSupport.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using shredder_screens_test::RunEventLoopUntil;

class ResultsRefreshThreadedTest : public shredder_screens_test::ShredderEngineFixture {
protected:
    // Status lines FROM to TO of a run: every seventh failed with a reason.
    static void AddResults(TShredderQueue& AQueue, int AFrom, int ATo)
    {
        for (int i = AFrom; i < ATo; ++i) {
            const bool failed = i % 7 == 0;
            AQueue.SetStatus("/tmp/run/file-" + std::to_string(i), failed ? TShredOutcome::Failed : TShredOutcome::Shredded,
                             failed ? "open: Permission denied" : "");
        }
    }
    // What the table shows: "name|status" per row, failed rows first, then shredded ones.
    static std::vector<std::string> Shown(TSecureFileShredderTable& ATable)
    {
        std::vector<std::string> lines;
        for (const TKorvexPravelTableDataCategory* category : {ATable.FailedCategory(), ATable.ShreddedCategory()})
            for (int r = 0; r < category->RowCount(); ++r)
                lines.push_back(category->Rows[r].Cells.GetCell(0)->Text() + "|" +
                                category->Rows[r].Cells.GetCell(1)->Text());
        return lines;
    }
    static std::vector<std::string> Expected(int AFrom, int ATo)
    {
        std::vector<std::string> failed;
        std::vector<std::string> shredded;
        for (int i = AFrom; i < ATo; ++i) {
            const std::string name = "/tmp/run/file-" + std::to_string(i) + "|";
            if (i % 7 == 0)
                failed.push_back(name + "failed: open: Permission denied");
            else
                shredded.push_back(name + "shredded");
        }
        failed.insert(failed.end(), shredded.begin(), shredded.end());
        return failed;
    }
    // Refreshes and runs the event loop until the table holds COUNT rows.
    static bool RefreshUntil(TSecureFileShredderTable& ATable, int ACount)
    {
        ATable.RefreshFromController();
        return RunEventLoopUntil([&] {
            return ATable.FailedCategory()->RowCount() + ATable.ShreddedCategory()->RowCount() >= ACount;
        });
    }
};

TEST_F(ResultsRefreshThreadedTest, EachShowAddsOnlyTheResultsThatCameSince)
{
    StartStyles({});
    QWidget host;
    TSecureFileShredderTable table(&host);
    (void)FerroxController(); // on the fixture's queue
    TShredderQueue& queue = *ShredderQueue();

    // Many more than one turn of the event loop adds.
    AddResults(queue, 0, 30000);
    ASSERT_TRUE(RefreshUntil(table, 30000));
    EXPECT_EQ(Shown(table), Expected(0, 30000));
    EXPECT_EQ(table.Header().Number(), "30000");

    const TKorvexPravelTableDataRow* firstShredded = &table.ShreddedCategory()->Rows[0];
    AddResults(queue, 30000, 30010);
    ASSERT_TRUE(RefreshUntil(table, 30010));
    EXPECT_EQ(Shown(table), Expected(0, 30010));
    EXPECT_EQ(table.Header().Number(), "30010");
    EXPECT_EQ(&table.ShreddedCategory()->Rows[0], firstShredded) << "the rows shown before were made again";

    // A new run's results, as many as shown before and more: shown alone.
    queue.Clear();
    AddResults(queue, 40000, 70020);
    ASSERT_TRUE(RefreshUntil(table, 30020));
    EXPECT_EQ(Shown(table), Expected(40000, 70020));
    EXPECT_EQ(table.Header().Number(), "30020");
}

} // namespace
