// The home page and the results page with the real engine, on temporary files.

#include "shell/shredder/HomePage.h"
#include "shell/shredder/ResultsPage.h"

#include "engine/shredder/ShredderTally.h"

#include "controls/wheel/Wheel.h"
#include "foundation/logging/DebugLogSinks.h"
#include "foundation/settings/UserSettings.h"
#include "platform/Registry.h"
#include "platform/RegistryFiles.h"
#include "support/TempDir.h"

#include "ShredderScreensTestSupport.h"

#include <QAction>
#include <QMouseEvent>
#include <QWidget>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>
#include <mutex>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using shredder_screens_test::RunEventLoopUntil;
using testing::ElementsAre;
using testsupport::TempDir;

std::string CounterOf(TFrameKorvex3Shredder& frame)
{
    return frame.BottomTable()->TableData()[0].Rows[0].Cells.GetCell(1)->Text();
}

std::string TotalOf(TFrameKorvex3Shredder& frame)
{
    return frame.BottomTable()->TableData()[0].Rows[1].Cells.GetCell(1)->Text();
}

// Every row of the results table, as "category: item | status".
std::vector<std::string> RowsOf(TSecureFileShredderTable& table)
{
    std::vector<std::string> rows;
    for (std::int32_t c = 0; c < table.TableData().Count(); ++c) {
        const auto& category = table.TableData()[c];
        for (std::int32_t r = 0; r < category.RowCount(); ++r)
            rows.push_back(category.Caption() + ": " + category.Rows[r].Cells.GetCell(0)->Text() + " | " +
                           category.Rows[r].Cells.GetCell(1)->Text());
    }
    return rows;
}

class ShredderMainFrameThreadedTest : public shredder_screens_test::ShredderEngineFixture {
protected:
    void SetUp() override
    {
        ShredderEngineFixture::SetUp();
        host.resize(880, 495);
        ASSERT_TRUE(KorvexPravelSettings().Ferrox->TotalShredded.SetValue(0));
        MakeFrame();
    }
    void MakeFrame()
    {
        frame = CreateFrame<TFrameKorvex3Shredder>(&host);
        frame->AttachToHost(&host);
        // Never shown: nothing is painted, so the drawing threads Qt starts for large images stay
        // out of these tests (the thread sanitizer cannot see Qt's own locks).
        frame->setGeometry(0, 0, 880, 453);
    }
    void TearDown() override
    {
        delete frame;
        ShredderEngineFixture::TearDown();
        SetFerroxControllerFileSettingsForTesting({});
    }
    // Waits for the worker's closing report of everything queued so far.
    void WaitUntilFinished()
    {
        ASSERT_TRUE(RunEventLoopUntil([&] {
            return frame->Wheel()->TickMode() == tmStatus &&
                   FerroxController().GetProcessedCount() == FerroxController().GetFilesQueued();
        }));
    }

    TempDir dir;
    QWidget host;
    TFrameKorvex3Shredder* frame = nullptr;
};

TEST_F(ShredderMainFrameThreadedTest, StartsAtZeroWithTheActionsAndTheWheelSetUp)
{
    EXPECT_EQ(CounterOf(*frame), "0/0");
    EXPECT_EQ(frame->BottomTable()->TableData()[0].Rows[1].Cells.GetCell(1)->Text(), "0");
    EXPECT_DOUBLE_EQ(frame->Wheel()->InnerProgress(), 0.0);
    EXPECT_DOUBLE_EQ(frame->Wheel()->OuterProgress(), 0.0);
    EXPECT_EQ(frame->Wheel()->TickMode(), tmStatus);
    EXPECT_EQ(frame->Wheel()->TextMode(), txmTwoLines);
    EXPECT_EQ(frame->Wheel()->SubTitle(), "Drop file (or click)");
    auto& header = frame->BottomTable()->Header();
    ASSERT_EQ(header.ActionCount(), 3);
    EXPECT_EQ(header.GetAction(0), frame->DetailsAction());
    EXPECT_EQ(header.GetAction(1), frame->AddMoreAction());
    EXPECT_EQ(header.GetAction(2), frame->AddFilesAction());
    EXPECT_EQ(frame->PageCaption(), "Korvex Ferrox");
    EXPECT_TRUE(frame->HandlesFiles());
}

TEST_F(ShredderMainFrameThreadedTest, DroppedFilesAreShreddedInDropOrderAndTheCountersFollow)
{
    const std::vector<std::string> names = {dir.writeFile("c.bin", std::string(5000, 'c')),
                                            dir.writeFile("a.bin", "secret a"),
                                            dir.writeFile("b=1.bin", "secret b")};
    frame->ProcessFiles(names);
    EXPECT_EQ(frame->Wheel()->TickMode(), tmProgress);
    WaitUntilFinished();

    std::vector<std::string> items;
    for (const auto& entry : FerroxController().GetQueueStatusEntries()) {
        items.push_back(entry.item);
        EXPECT_EQ(entry.status, TShredOutcome::Shredded) << entry.item << ": " << entry.reason;
    }
    EXPECT_THAT(items, ElementsAre("file://" + names[0], "file://" + names[1], "file://" + names[2]));
    for (const auto& name : names)
        EXPECT_FALSE(std::filesystem::exists(name)) << name;
    EXPECT_EQ(CounterOf(*frame), "3/3");
    EXPECT_DOUBLE_EQ(frame->Wheel()->InnerProgress(), 1.0);
    EXPECT_DOUBLE_EQ(frame->Wheel()->OuterProgress(), 1.0);
}

// Every debug-log line, from any thread, in the order written.
class TLogLines {
public:
    std::vector<std::string> Lines() const
    {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    // The names of the page's trace lines, in order.
    std::vector<std::string> TracedNames() const
    {
        std::vector<std::string> names;
        for (const std::string& line : Lines())
            if (const auto at = line.find(kTrace); at != std::string::npos)
                names.push_back(line.substr(at + kTrace.size(), line.size() - at - kTrace.size() - 1));
        return names;
    }
    // For each trace line, how many items the controller had queued when it was written.
    std::vector<int> QueuedAtTraceLines() const
    {
        std::lock_guard lock(mutex_);
        return queuedAtTrace_;
    }
    static constexpr std::string_view kTrace = "ProcessFiles#FileNames = ";

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    std::vector<int> queuedAtTrace_;
    TDebugLogHandlerRegistration sink_ = TDebugLogHandlerRegistration::Text([this](const std::string& line) {
        std::lock_guard lock(mutex_);
        lines_.push_back(line);
        // Trace lines are written on the UI thread, where the controller's counts change.
        if (line.find(kTrace) != std::string::npos)
            queuedAtTrace_.push_back(FerroxController().GetFilesTotal());
    });
};

// A drop too large for one turn of the event loop is handed over in slices. A second drop queues
// behind it, every name is logged before the worker can write of it, and a page closed meanwhile
// leaves the rest to go on in slices.
TEST_F(ShredderMainFrameThreadedTest, ALargeDropIsLoggedAndQueuedInDropOrderAcrossTurnsOfTheEventLoop)
{
    const auto missing = [&](const std::string& stem, int count) {
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i)
            names.push_back(dir.file(stem + std::to_string(i)));
        return names;
    };
    const std::vector<std::string> first = missing("first-", 5000);
    const std::vector<std::string> second = missing("second-", 2);
    std::vector<std::string> all = first;
    all.insert(all.end(), second.begin(), second.end());

    TLogLines log;
    frame->ProcessFiles(first);
    ASSERT_LT(FerroxController().GetFilesTotal(), 5000) << "the drop is still being handed over";
    frame->ProcessFiles(second);
    const std::vector<TShredStatusEntry> entries = WaitForResults(all.size());
    ASSERT_EQ(entries.size(), all.size());
    for (std::size_t i = 0; i < all.size(); ++i)
        ASSERT_EQ(entries[i].item, "file://" + all[i]) << "item " << i;
    EXPECT_EQ(log.TracedNames(), all);
    // Each name's line is written before the name reaches the queue, where the worker can take it.
    const std::vector<int> queued = log.QueuedAtTraceLines();
    for (std::size_t i = 0; i < queued.size(); ++i)
        ASSERT_LE(queued[i], static_cast<int>(i)) << "name " << i << " was queued before its line was written";
    // The worker fails each missing name; it may only write of a name already traced.
    std::set<std::string> traced;
    std::size_t failures = 0;
    for (const std::string& line : log.Lines()) {
        if (const auto at = line.find(TLogLines::kTrace); at != std::string::npos)
            traced.insert(line.substr(at + TLogLines::kTrace.size(), line.size() - at - TLogLines::kTrace.size() - 1));
        constexpr std::string_view kFailed = "Not shredded: ";
        if (const auto at = line.find(kFailed); at != std::string::npos) {
            const std::string name = line.substr(at + kFailed.size(), line.find(": ", at + kFailed.size()) - at - kFailed.size());
            ASSERT_TRUE(traced.contains(name)) << "the worker wrote of " << name << " before its trace line";
            ++failures;
        }
    }
    EXPECT_EQ(failures, all.size());

    // Closed while a drop is still being handed over: the close does not wait for it, and every
    // name is still logged and queued, in slices.
    TLogLines closing;
    frame->ProcessFiles(missing("third-", 5000));
    ASSERT_LT(FerroxController().GetFilesTotal(), static_cast<int>(all.size()) + 5000);
    delete frame;
    frame = nullptr;
    EXPECT_LT(FerroxController().GetFilesTotal(), static_cast<int>(all.size()) + 5000) << "handed over at once";
    EXPECT_TRUE(RunEventLoopUntil(
        [&] { return FerroxController().GetFilesTotal() == static_cast<int>(all.size()) + 5000; }));
    EXPECT_EQ(closing.TracedNames(), missing("third-", 5000));
}

TEST_F(ShredderMainFrameThreadedTest, FailedItemsCountAgainstTheRingAndTheResultsSayWhy)
{
    const std::string kept = dir.writeFile("linked.bin", "shared bytes");
    ASSERT_EQ(link(kept.c_str(), dir.file("second-link.bin").c_str()), 0);
    const std::string gone = dir.writeFile("plain.bin", "plain");
    const std::string missing = dir.file("missing.bin");
    frame->ProcessFiles({kept, gone, missing});
    WaitUntilFinished();
    EXPECT_EQ(CounterOf(*frame), "1/3");
    EXPECT_NEAR(frame->Wheel()->InnerProgress(), 1.0 / 3.0, 1e-9);
    EXPECT_FALSE(std::filesystem::exists(gone));

    auto* results = CreateFrame<TFrameKorvex3ShredderResults>(&host);
    results->AttachToHost(&host); // shown: filled from the controller
    TSecureFileShredderTable& table = *results->ResultsTable();
    EXPECT_EQ(table.Header().Number(), "3");
    EXPECT_EQ(table.QueuedCategory()->RowCount(), 0);
    ASSERT_EQ(table.FailedCategory()->RowCount(), 2);
    ASSERT_EQ(table.ShreddedCategory()->RowCount(), 1);
    EXPECT_EQ(table.ShreddedCategory()->Rows[0].Cells.GetCell(0)->Text(), gone);
    for (std::int32_t r = 0; r < 2; ++r) {
        const std::string status = table.FailedCategory()->Rows[r].Cells.GetCell(1)->Text();
        EXPECT_THAT(status, testing::StartsWith("failed: ")) << "a failed item says why";
        EXPECT_GT(status.size(), std::string("failed: ").size());
    }
    // Shown again: rebuilt, not added to.
    const auto before = RowsOf(table);
    results->AttachToHost(&host);
    EXPECT_EQ(RowsOf(table), before);
    delete results;
}

TEST_F(ShredderMainFrameThreadedTest, ProgressReportsSetTheCounterAndRingsAndTheFinishedOneTheIdleWheel)
{
    frame->ShredderProgress(4, 0, 3, 1, 1.0);
    EXPECT_EQ(CounterOf(*frame), "3/4");
    EXPECT_DOUBLE_EQ(frame->Wheel()->InnerProgress(), 0.75);
    EXPECT_DOUBLE_EQ(frame->Wheel()->OuterProgress(), 1.0);
    EXPECT_EQ(frame->Wheel()->TickMode(), tmProgress);
    frame->ShredderFinished(4, 3, 1, 1.0);
    EXPECT_EQ(frame->Wheel()->TickMode(), tmStatus);
    EXPECT_EQ(CounterOf(*frame), "3/4") << "the table keeps the last counts";
}

// A file that takes a while moves the wheel's outer ring on while the counter still says no file
// is done: the passes and bytes of the file in hand count, the counts only whole files.
TEST_F(ShredderMainFrameThreadedTest, ALongFileMovesTheOuterRingWhileTheCounterWaitsForIt)
{
    delete frame;
    frame = nullptr;
    ReleaseFerroxController();
    // A slow device: 35 passes of 30 ms, each told as the real routine tells its writing.
    TShredFileSettings slow;
    slow.Overwrite = [](int passes, const std::string& path, const TShredOptions& options) {
        for (int pass = 1; pass <= passes; ++pass) {
            for (int part = 1; part <= 3; ++part) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                if (options.OnWriting)
                    options.OnWriting({pass, passes, part * 1000, 3000});
            }
        }
        TShredResult result;
        result.Ok = std::filesystem::remove(path);
        return result;
    };
    SetFerroxControllerFileSettingsForTesting(slow);
    MakeFrame();
    const std::string large = dir.writeFile("large.bin", std::string(2 << 20, 'L'));

    frame->ProcessFiles({large});
    std::vector<double> seen;
    ASSERT_TRUE(RunEventLoopUntil([&] {
        const double outer = frame->Wheel()->OuterProgress();
        if (CounterOf(*frame) == "0/1" && outer > 0 && outer < 1 && (seen.empty() || seen.back() != outer))
            seen.push_back(outer);
        return frame->Wheel()->TickMode() == tmStatus && FerroxController().GetProcessedCount() == 1;
    }));
    EXPECT_GE(seen.size(), 2u) << "the ring never moved during the file";
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(CounterOf(*frame), "1/1");
    EXPECT_DOUBLE_EQ(frame->Wheel()->OuterProgress(), 1.0);
    EXPECT_FALSE(std::filesystem::exists(large));
}

// Reports come faster than frames: within a frame they are held, and the latest one is shown when
// the frame ends (the event loop runs its timer) or the run finishes.
TEST_F(ShredderMainFrameThreadedTest, ReportsWithinOneFrameShowOnlyTheLatestWhenTheFrameEnds)
{
    frame->ShredderProgress(10, 9, 1, 0, 0.1);
    frame->ShredderProgress(10, 8, 2, 0, 0.2);
    frame->ShredderProgress(10, 7, 2, 1, 0.3);
    EXPECT_EQ(CounterOf(*frame), "1/10") << "the frame's first report is shown at once, the later ones held";
    EXPECT_DOUBLE_EQ(frame->Wheel()->OuterProgress(), 0.1);
    ASSERT_TRUE(RunEventLoopUntil([&] { return CounterOf(*frame) == "2/10"; }));
    EXPECT_DOUBLE_EQ(frame->Wheel()->OuterProgress(), 0.3);
    EXPECT_DOUBLE_EQ(frame->Wheel()->InnerProgress(), 0.9);

    frame->ShredderProgress(10, 1, 9, 0, 0.9);
    frame->ShredderProgress(10, 0, 9, 1, 1.0);
    frame->ShredderFinished(10, 9, 1, 1.0);
    EXPECT_EQ(CounterOf(*frame), "9/10") << "the run's last report is shown when it finishes";
    EXPECT_DOUBLE_EQ(frame->Wheel()->OuterProgress(), 1.0);
    EXPECT_EQ(frame->Wheel()->TickMode(), tmStatus);
}

TEST_F(ShredderMainFrameThreadedTest, TheWheelClickAndAddFilesGoThroughTheChooser)
{
    std::vector<TShredderFileChoice> asked;
    std::optional<std::vector<std::string>> answer;
    frame->SetFileChooser([&](QWidget*, TShredderFileChoice choice) {
        asked.push_back(choice);
        return answer;
    });
    // Cancelled dialogs queue nothing.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(frame->Wheel(), &press);
    frame->AddFilesAction()->trigger();
    EXPECT_THAT(asked, ElementsAre(TShredderFileChoice::Several, TShredderFileChoice::One));
    EXPECT_EQ(FerroxController().GetFilesQueued(), 0);

    const std::string a = dir.writeFile("a.txt", "a");
    const std::string b = dir.writeFile("b.txt", "b");
    answer = std::vector<std::string>{b, a};
    QCoreApplication::sendEvent(frame->Wheel(), &press);
    WaitUntilFinished();
    EXPECT_EQ(CounterOf(*frame), "2/2");
    const std::string c = dir.writeFile("c.txt", "c");
    answer = std::vector<std::string>{c};
    frame->AddFilesAction()->trigger();
    WaitUntilFinished();
    EXPECT_EQ(CounterOf(*frame), "3/3");
    std::vector<std::string> items;
    for (const auto& entry : FerroxController().GetQueueStatusEntries())
        items.push_back(entry.item);
    EXPECT_THAT(items, ElementsAre("file://" + b, "file://" + a, "file://" + c));
}

TEST_F(ShredderMainFrameThreadedTest, EachFinishedRunAddsItsShreddedItemsToTheStoredTotalOnce)
{
    TKorvexPravelSettingIntegerValue& stored = KorvexPravelSettings().Ferrox->TotalShredded;
    delete frame;
    ASSERT_TRUE(stored.SetValue(40));
    MakeFrame();
    EXPECT_EQ(TotalOf(*frame), "40") << "the total of earlier runs is shown from the start";

    // Shreds FILES through the page and waits for the run to finish and be counted.
    const auto run = [&](const std::vector<std::string>& files, std::int32_t expected) {
        const std::int32_t before = stored.GetValue();
        frame->ProcessFiles(files);
        ASSERT_TRUE(RunEventLoopUntil([&] { return stored.GetValue() != before; })) << "still " << before;
        WaitUntilFinished();
        EXPECT_EQ(stored.GetValue(), expected);
        EXPECT_EQ(TotalOf(*frame), std::to_string(expected));
    };
    // Two shredded, one failed: only the shredded ones count.
    run({dir.writeFile("a.bin", "a"), dir.writeFile("b.bin", "b"), dir.file("missing.bin")}, 42);
    // The next run of the same session adds its own item, not the session's three again.
    run({dir.writeFile("c.bin", "c")}, 43);

    // Progress reports are not finished runs.
    frame->ShredderProgress(9, 0, 9, 0, 1.0);
    EXPECT_EQ(stored.GetValue(), 43);

    // A page made again in the same session counts from where the session stands.
    delete frame;
    MakeFrame();
    EXPECT_EQ(TotalOf(*frame), "43");
    run({dir.writeFile("d.bin", "d")}, 44);
}

// Settings that cannot be written keep the total from being stored: the page counts the run's
// items all the same and says they are not saved, until a later run stores them.
TEST_F(ShredderMainFrameThreadedTest, ATotalTheSettingsCannotTakeIsShownAsNotSaved)
{
    struct TRegistryBack {
        ~TRegistryBack() { platform::SetRegistryForTesting(nullptr); }
    } registryBack;
    (void)dir.writeFile("store/user/HKEY_CURRENT_USER.json", "{\"format\": \"korvex-regis");
    platform::SetRegistryForTesting(platform::MakeFileRegistry({dir.file("store/user"), dir.file("store/machine")}));
    delete frame;
    MakeFrame();
    EXPECT_EQ(TotalOf(*frame), "0");

    frame->ProcessFiles({dir.writeFile("a.bin", "a"), dir.writeFile("b.bin", "b")});
    ASSERT_TRUE(RunEventLoopUntil([&] { return TotalOf(*frame) != "0"; }));
    WaitUntilFinished();
    // Said once the worker's store has tried them. The items may come to the store in two parts:
    // the registry under test goes only once no store is using it.
    EXPECT_TRUE(RunEventLoopUntil([&] { return TotalOf(*frame) == "2 (not saved)" && !ShreddedOnTheWay(); }))
        << TotalOf(*frame);

    platform::SetRegistryForTesting(nullptr);
    ASSERT_TRUE(KorvexPravelSettings().Ferrox->TotalShredded.SetValue(10));
    frame->ProcessFiles({dir.writeFile("c.bin", "c")});
    ASSERT_TRUE(RunEventLoopUntil([&] { return KorvexPravelSettings().Ferrox->TotalShredded.GetValue() != 10; }));
    WaitUntilFinished();
    EXPECT_EQ(KorvexPravelSettings().Ferrox->TotalShredded.GetValue(), 13);
    // The items refused before went with the new one: shown as saved once their store is done.
    EXPECT_TRUE(RunEventLoopUntil([&] { return TotalOf(*frame) == "13"; })) << TotalOf(*frame);
}

TEST_F(ShredderMainFrameThreadedTest, DetailsAndAddMoreOpenTheirPages)
{
    std::vector<std::string> opened;
    frame->OnOpenFrame = [&](const TKorvex3FrameClass& frameClass, bool, const TKorvex3FrameParameters* parameters) {
        EXPECT_EQ(parameters, nullptr);
        opened.push_back(frameClass.Name);
    };
    frame->DetailsAction()->trigger();
    frame->AddMoreAction()->trigger();
    EXPECT_THAT(opened, ElementsAre("TFrameKorvex3ShredderResults", "TFrameKorvex3ShredderTemplates"));
}

// The files the last stop left partly overwritten head the failed items until the results page
// has shown them: the page keeps them for the rest of the run, the next start no more.
TEST_F(ShredderMainFrameThreadedTest, TheResultsListTheFilesTheLastStopLeftPartlyOverwrittenUntilSeen)
{
    PartlyOverwrittenFilesSeen();
    TShredderTally lastStop;
    lastStop.StoreAtStop(0, 1, {"file://" + dir.file("half\nwritten.bin")});
    const std::string left = "Shredding failed: " + dir.file("half\\nwritten.bin") +
                             " | failed: left partly overwritten when the program last ended";

    auto* results = CreateFrame<TFrameKorvex3ShredderResults>(&host);
    results->AttachToHost(&host);
    EXPECT_THAT(RowsOf(*results->ResultsTable()), ElementsAre(left));
    EXPECT_TRUE(PartlyOverwrittenFilesToSee().empty()) << "shown, so seen";
    results->AttachToHost(&host);
    EXPECT_THAT(RowsOf(*results->ResultsTable()), ElementsAre(left)) << "kept for the rest of the run";
    delete results;

    auto* nextStart = CreateFrame<TFrameKorvex3ShredderResults>(&host);
    nextStart->AttachToHost(&host);
    EXPECT_THAT(RowsOf(*nextStart->ResultsTable()), ElementsAre());
    delete nextStart;
}

TEST_F(ShredderMainFrameThreadedTest, ResultsGivenAsParametersFillTheTableFromTheirLines)
{
    auto* results = CreateFrame<TFrameKorvex3ShredderResults>(&host);
    results->AttachToHost(&host);
    EXPECT_EQ(results->ResultsTable()->Header().Number(), "0");
    auto strings = std::make_unique<TKorvex3FrameStringsParameters>();
    strings->Text = "file:///a=b=1\nfile:///c=2\nfile:///d=0\n";
    results->Parameters = std::move(strings);
    results->ParametersChanged();
    EXPECT_THAT(RowsOf(*results->ResultsTable()),
                ElementsAre("Queued for shredding: /d | queued", "Shredding failed: /c | failed",
                            "Successfully shredded: /a=b | shredded"));
    EXPECT_EQ(results->ResultsTable()->Header().Number(), "3");
    delete results;
}

} // namespace
