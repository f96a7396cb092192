#include "engine/shredder/StopRecord.h"
#include "engine/shredder/ShredderController.h"
#include "foundation/logging/LogFile.h"
#include "foundation/logging/SystemEventLog.h"
#include "platform/EventLog.h"

#include "tests/engine/shredder/OwnFiguresStore.h"

#include <gtest/gtest.h>

#include <chrono>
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
              "Shredder worker did not stop in time; items queued: 8, shredded: 2, failed: 1, interrupted: 2, "
              "dropped unprocessed: 3"
              "\nNot shredded: file:///failed: write: Input/output error"
              "\nNot shredded: file:///stuck: " +
                  std::string(kMayBePartlyOverwritten) +
                  "\ninterrupted, not carried out: sqlite3table://1@t@/h.db"
                  "\ndropped unprocessed: file:///untouched"
                  "\ndropped unprocessed: file:///waiting"
                  "\ndropped unprocessed: file:///never/taken");
    std::vector<std::string> left;
    EXPECT_EQ(queue->PopAll(left), 0) << "named as dropped, so taken";
    record.StoreLateFigures();
    EXPECT_EQ(total.GetValue(), 5 + 2);
    EXPECT_EQ(TakePartlyOverwrittenAtLastStop(), 2) << "the file that failed in mid-write and the one in hand";
    // Named for the next start's results page, beside a name an earlier stop left unseen.
    EXPECT_EQ(PartlyOverwrittenFilesToSee(),
              (std::vector<std::string>{"file:///earlier\tstop", "file:///failed", "file:///stuck"}));
    PartlyOverwrittenFilesSeen();
    EXPECT_TRUE(PartlyOverwrittenFilesToSee().empty());
}

// A worker held in a database item: the late report is written for it and names the item as
// interrupted; when the worker then comes back it writes no second report.
TEST(StopRecordThreadedTest, ReportOfAWorkerHeldInAnItemIsWrittenOnce)
{
    auto events = std::shared_ptr<platform::IEventLog>(platform::MakeMemoryEventLog());
    platform::SetEventLogForTesting(events);
    std::promise<void> entered;
    std::promise<void> release;
    auto released = release.get_future().share();
    ASSERT_TRUE(SetShredderItemHandler("sqlite3table", [&](const std::string&) {
        entered.set_value();
        released.wait();
        return TShredItemResult(true);
    }));
    auto queue = std::make_shared<TShredderQueue>();
    auto worker = std::make_unique<TSecureFileShredderThread>(queue, std::make_shared<TInlineUiDispatcher>(),
                                                              nullptr, nullptr);
    queue->AddStrings({"sqlite3table://5@moz_places@/p/places.sqlite", "/later"});
    worker->Wake();
    ASSERT_EQ(entered.get_future().wait_for(10s), std::future_status::ready);

    EXPECT_EQ(WriteUnwrittenShredderStopReports(), 1);
    EXPECT_EQ(WriteUnwrittenShredderStopReports(), 0);
    worker->Terminate();
    release.set_value();
    worker->WaitFor();
    worker.reset();
    SetShredderItemHandler("sqlite3table", {});
    platform::SetEventLogForTesting(nullptr);

    std::vector<std::string> texts;
    for (const auto& record : events->records(EventLogNameOfSource("Korvex 3")))
        texts.push_back(record.strings.empty() ? std::string() : record.strings.front());
    ASSERT_EQ(texts.size(), 1u) << (texts.empty() ? "" : texts.back());
    EXPECT_EQ(texts[0], "Shredder worker did not stop in time; items queued: 2, shredded: 0, failed: 0, "
                        "interrupted: 1, dropped unprocessed: 1"
                        "\ninterrupted, not carried out: sqlite3table://5@moz_places@/p/places.sqlite"
                        "\ndropped unprocessed: file:///later");
}

} // namespace
