// A database item stops when the program stops: the worker's stop ends the running statement, the
// transaction rolls back, and the item is named among the dropped ones.

#include "engine/shredder/ShredderController.h"
#include "engine/templates/SqliteTableTemplate.h"

#include "support/TempDir.h"

#include "tests/engine/TemplatesTestSupport.h"
#include "tests/engine/sqlite/BrowserSchemas.h"
#include "tests/engine/templates/SqliteTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using sqlite_test::TestDatabase;

// A Firefox history large enough that its clean runs for a good while: many pages, four visits each.
void MakeLargeHistory(const std::string& path)
{
    sqlite_test::MakeDatabase(
        path, {browser_schema::kFirefoxPlacesSchema, browser_schema::kFirefoxPlacesRows,
               "WITH RECURSIVE n(i) AS (SELECT 10 UNION ALL SELECT i + 1 FROM n WHERE i < 150000) "
               "INSERT INTO moz_places (id, url, guid, visit_count, url_hash) SELECT i, 'https://visited-marker.example/' "
               "|| i, 'guid-' || i, 4, i FROM n",
               "INSERT INTO moz_historyvisits (place_id, visit_date, visit_type) SELECT p.id, p.id * 10 + k.k, 1 FROM "
               "moz_places AS p, (SELECT 1 AS k UNION ALL SELECT 2 UNION ALL SELECT 3 UNION ALL SELECT 4) AS k "
               "WHERE p.id >= 10"});
}

std::string Snapshot(const std::string& path)
{
    TestDatabase check(path);
    return check.Text("PRAGMA integrity_check") + " " + check.Text("SELECT count(*) FROM moz_places") + " " +
           check.Text("SELECT count(*) FROM moz_historyvisits");
}

TEST(SqliteItemStopThreadedTest, AStopBeforeTheItemLeavesTheDatabaseAsItWas)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("places.sqlite");
    sqlite_test::MakeDatabase(path, {browser_schema::kFirefoxPlacesSchema, browser_schema::kFirefoxPlacesRows});
    const std::string before = Snapshot(path);
    std::stop_source stop;
    stop.request_stop();

    const TSQLiteShredResult result = CleanSQLiteTableItem(FormatSQLiteTableItem(1, "moz_places", path), stop.get_token());

    EXPECT_FALSE(result.Done);
    EXPECT_TRUE(result.Interrupted) << result.Reason;
    EXPECT_EQ(Snapshot(path), before);
}

TEST(SqliteItemStopThreadedTest, TheWorkersStopEndsARunningDeleteAndNamesTheItemDropped)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("places.sqlite");
    MakeLargeHistory(path);
    const std::string before = Snapshot(path);
    ShredderTemplatesSQLiteStartup();
    auto queue = std::make_shared<TShredderQueue>();
    auto ui = std::make_shared<TPumpedUiDispatcher>();
    auto worker = std::make_unique<TSecureFileShredderThread>(queue, ui, [](int, int, int, int) {},
                                                              [](int, int, int) {}, TShredFileSettings{});
    const std::string item = FormatSQLiteTableItem(1, "moz_places", path);
    queue->AddStrings({item});
    worker->Wake();
    // The journal appears with the first change the transaction writes. Meanwhile this thread plays
    // the UI thread, which the worker reports to before the item.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!std::filesystem::exists(path + "-journal") && queue->GetStatusEntries().empty() &&
           std::chrono::steady_clock::now() < deadline)
        ui->pumpOne(1ms);
    ASSERT_TRUE(std::filesystem::exists(path + "-journal"))
        << (queue->GetStatusEntries().empty() ? "" : queue->GetStatusEntries()[0].reason);

    worker->Shutdown();

    EXPECT_EQ(worker->DroppedItems(), std::vector<std::string>{item});
    EXPECT_TRUE(queue->GetStatusEntries().empty());
    EXPECT_EQ(Snapshot(path), before);
    EXPECT_FALSE(std::filesystem::exists(path + "-journal"));
    ShredderTemplatesSQLiteTeardown();
}

} // namespace
