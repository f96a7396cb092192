#include "engine/shredder/StopRecord.h"
#include "engine/sqlite/SqliteConnection.h"
#include "engine/sqlite/WipingVfs.h"
#include "engine/shredder/ShredderController.h"
#include "foundation/logging/LastWords.h"
#include "foundation/logging/LogFile.h"
#include "foundation/logging/SystemEventLog.h"
#include "platform/EventLog.h"
#include "support/TempDir.h"

#include "tests/engine/shredder/OwnFiguresStore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Every state an item can be in when the program ends without the worker, each named as the
// worker itself would have named it, items never taken included. The figures the next start reads
// are stored as the worker's own stop would store them.
TEST(StopRecordTest, LateReportNamesEveryItemByItsStateAndStoresTheFigures)
{
    const OwnFiguresStore figures(5);
    ASSERT_TRUE(figures.stored);
    TKorvexPravelSettingIntegerValue& total = OwnFiguresStore::Total();
    auto queue = std::make_shared<TShredderQueue>();
    TShredderStopRecord record(queue);
    // Two blocks, as a dropped file and a template's listing arrive: the names of the items not in
    // hand are read from them only for the report.
    auto dropped = std::make_shared<TFerroxItemList>();
    for (const char* item : {"file:///done", "file:///shredded", "file:///failed", "file:///stuck"})
        dropped->push_back(item);
    auto listed = std::make_shared<TFerroxItemList>();
    for (const char* item : {"sqlite3table://1@t@/h.db", "file:///untouched", "file:///waiting"})
        listed->push_back(item);
    record.BatchTaken({dropped, listed}, 7);
    PartlyOverwrittenFilesSeen();
    TShredderTally earlier;
    earlier.StoreAtStop(0, 0, {"file:///earlier\tstop"});
    record.InHand(0, {{"file:///done", true}});
    record.Settled(1, 7, 1, 0, 0);
    record.InHand(1, {{"file:///shredded", true},
                      {"file:///failed", true},
                      {"file:///stuck", true},
                      {"sqlite3table://1@t@/h.db", false},
                      {"file:///untouched", true}});
    record.CameBack(1, TShredOutcome::Shredded, "", false);
    record.CameBack(2, TShredOutcome::Failed, "write: Input/output error", true);
    record.CameBack(5, TShredOutcome::Interrupted, "", false);
    queue->AddStrings({"/never/taken"});

    EXPECT_EQ(record.LateReport(),
              "Shredder worker did not stop in time; items queued: 8, shredded: 2, failed: 0, "
              "partly overwritten: 2, dropped unprocessed: 4"
              "\nNot shredded: /failed: write: Input/output error"
              "\nNot shredded: /stuck: " +
                  std::string(kMayBePartlyOverwritten) +
                  "\ndropped unprocessed: /h.db (table t)"
                  "\ndropped unprocessed: /untouched"
                  "\ndropped unprocessed: /waiting"
                  "\ndropped unprocessed: /never/taken");
    std::vector<std::string> left;
    EXPECT_EQ(queue->PopAll(left), 0) << "named as dropped, so taken";
    const TShredderStopRecord::TLateFigures late = record.LateFigures();
    ASSERT_TRUE(LeaveFiguresForNextStart(late.Shredded, late.Partly, late.PartlyNames));
    EXPECT_EQ(total.GetValue(), 5) << "told at the next start";
    FoldFiguresLeftByLastEnd();
    EXPECT_EQ(TakePartlyOverwrittenAtLastStop(), 2) << "the file that failed in mid-write and the one in hand";
    EXPECT_EQ(total.GetValue(), 5 + 2);
    EXPECT_EQ(TakePartlyOverwrittenAtLastStop(), 0) << "told once";
    // Named for the next start's results page, beside a name an earlier stop left unseen.
    EXPECT_EQ(PartlyOverwrittenFilesToSee(),
              (std::vector<std::string>{"file:///earlier\tstop", "file:///failed", "file:///stuck"}));
    PartlyOverwrittenFilesSeen();
    EXPECT_TRUE(PartlyOverwrittenFilesToSee().empty());
}

// A group the worker settled (its items recorded, its counts taken over) is counted once: by the
// worker's counts, not again as items that came back.
TEST(StopRecordTest, SettledGroupIsNotCountedAgain)
{
    auto queue = std::make_shared<TShredderQueue>();
    TShredderStopRecord record(queue);
    auto items = std::make_shared<TFerroxItemList>();
    for (const char* item : {"file:///a", "file:///b", "file:///c"})
        items->push_back(item);
    record.BatchTaken({items}, 3);
    record.InHand(0, {{"file:///a", true}, {"file:///b", true}});
    record.CameBack(0, TShredOutcome::Shredded, "", false);
    record.CameBack(1, TShredOutcome::Failed, "write: Input/output error", false);
    record.Settled(2, 3, 1, 1, 0);
    EXPECT_EQ(record.LateReport(), "Shredder worker did not stop in time; items queued: 3, shredded: 1, failed: 1, "
                                   "partly overwritten: 0, dropped unprocessed: 1\ndropped unprocessed: /c");
}

// However the end found the files a stop left partly overwritten (back from their handlers, or
// still in hand), each is counted once and in the same field as the worker's own stop counts it,
// apart from a plain failure.
TEST(StopRecordTest, EveryTimingOfAnEndCountsPartlyOverwrittenFilesAlike)
{
    struct Case {
        const char* timing;
        bool firstBack;
        bool secondBack;
    };
    const std::string expected = "items queued: 3, shredded: 0, failed: 1, partly overwritten: 2, dropped unprocessed: 0";
    // The worker's own stop: both came back partly overwritten, and its failed count holds them.
    EXPECT_EQ(StopSummaryFields({3, 0, 3 - 2, 2, 0}), expected);
    for (const Case& c : {Case{"both came back", true, true}, Case{"one came back, one in hand", true, false},
                          Case{"both in hand", false, false}}) {
        SCOPED_TRACE(c.timing);
        TShredderStopRecord record(std::make_shared<TShredderQueue>());
        auto items = std::make_shared<TFerroxItemList>();
        for (const char* item : {"/plain", "/a", "/b"})
            items->push_back(item);
        record.BatchTaken({items}, 3);
        record.InHand(0, {{"/plain", true}, {"/a", true}, {"/b", true}});
        record.CameBack(0, TShredOutcome::Failed, "open: Permission denied", false);
        if (c.firstBack)
            record.CameBack(1, TShredOutcome::Failed, std::string(kStoppedMidOverwrite), true);
        if (c.secondBack)
            record.CameBack(2, TShredOutcome::Failed, std::string(kStoppedMidOverwrite), true);
        const std::string report = record.LateReport();
        EXPECT_EQ(report.substr(0, report.find('\n')), "Shredder worker did not stop in time; " + expected);
        EXPECT_EQ(record.LateFigures().Partly, 2);
    }
}

// A worker held in a database item where the test calls Hold, with an event log of the test's own.
class THeldWorker {
public:
    THeldWorker()
    {
        platform::SetEventLogForTesting(events_);
        PrepareLastWords();
    }
    // Called where the item is held: waits until End lets it go.
    void Hold()
    {
        entered_.set_value();
        released_.wait();
    }
    // Starts the worker on ITEMS; false when it never reached the hold.
    [[nodiscard]] bool StartAndWaitForTheHold(const std::vector<std::string>& items)
    {
        worker_ = std::make_unique<TSecureFileShredderThread>(queue_, std::make_shared<TInlineUiDispatcher>(), nullptr,
                                                              nullptr);
        queue_->AddStrings(items);
        worker_->Wake();
        return entered_.get_future().wait_for(10s) == std::future_status::ready;
    }
    // Lets the worker go and ends it: the first text of each event written meanwhile.
    std::vector<std::string> End()
    {
        worker_->Terminate();
        release_.set_value();
        worker_->WaitFor();
        worker_.reset();
        platform::SetEventLogForTesting(nullptr);
        std::vector<std::string> texts;
        for (const auto& record : events_->records(EventLogNameOfSource("Korvex 3")))
            texts.push_back(record.strings.empty() ? std::string() : record.strings.front());
        return texts;
    }

private:
    std::shared_ptr<platform::IEventLog> events_{platform::MakeMemoryEventLog()};
    std::promise<void> entered_;
    std::promise<void> release_;
    std::shared_future<void> released_{release_.get_future().share()};
    std::shared_ptr<TShredderQueue> queue_{std::make_shared<TShredderQueue>()};
    std::unique_ptr<TSecureFileShredderThread> worker_;
};

// A worker held in a database item: the late report is written for it and names the item as
// dropped (its deletion was never committed); when the worker then comes back it writes no second report.
TEST(StopRecordThreadedTest, ReportOfAWorkerHeldInAnItemIsWrittenOnce)
{
    THeldWorker held;
    ASSERT_TRUE(SetShredderItemHandler("sqlite3table", [&](const std::string&) {
        held.Hold();
        return TShredItemResult(true);
    }));
    ASSERT_TRUE(held.StartAndWaitForTheHold({"sqlite3table://5@moz_places@/p/places.sqlite", "/later"}));

    EXPECT_EQ(WriteUnwrittenShredderStopReports(), 1);
    EXPECT_EQ(WriteUnwrittenShredderStopReports(), 0);
    const std::vector<std::string> texts = held.End();
    SetShredderItemHandler("sqlite3table", {});

    ASSERT_EQ(texts.size(), 1u) << (texts.empty() ? "" : texts.back());
    EXPECT_EQ(texts[0], "Shredder worker did not stop in time; items queued: 2, shredded: 0, failed: 0, "
                        "partly overwritten: 0, dropped unprocessed: 2"
                        "\ndropped unprocessed: /p/places.sqlite (table moz_places)"
                        "\ndropped unprocessed: /later");
}

// A worker held in a database item after its deletion was committed (the layer giving the journal
// back): the late report says the rows are gone and what did not finish, not "not carried out".
TEST(StopRecordThreadedTest, ItemHeldAfterItsCommitIsReportedCommitted)
{
    testsupport::TempDir dir;
    const std::string database = dir.file("h.db");
    {
        std::ofstream empty(database);
    }
    {
        TSQLiteDatabase db(database, TSQLiteAccess::ReadWriteWiping);
        db.Execute("CREATE TABLE t(v TEXT)");
        db.Execute("INSERT INTO t VALUES ('secret')");
    }
    THeldWorker held;
    std::once_flag once;
    SetWipeStepHookForTesting([&] { std::call_once(once, [&] { held.Hold(); }); });
    ASSERT_TRUE(SetShredderItemHandler("sqlite3table", [&](const std::string&) {
        TSQLiteDatabase db(database, TSQLiteAccess::ReadWriteWiping);
        db.Execute("BEGIN");
        db.Execute("DELETE FROM t");
        const TCommitWatch watch;
        db.Execute("COMMIT");
        return TShredItemResult(true);
    }));
    ASSERT_TRUE(held.StartAndWaitForTheHold({"sqlite3table://5@t@" + database}));

    EXPECT_EQ(WriteUnwrittenShredderStopReports(), 1);
    const std::vector<std::string> texts = held.End();
    SetWipeStepHookForTesting({});
    SetShredderItemHandler("sqlite3table", {});

    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], "Shredder worker did not stop in time; items queued: 1, shredded: 0, failed: 1, "
                        "partly overwritten: 0, dropped unprocessed: 0\nNot shredded: " +
                            database + " (table t): " + std::string(kCommittedNotFinished));
}

} // namespace
