/*
 * Tests the direct shredder controller and the functions it runs. ParseShredderWorkItem splits
 * each queued string into a scheme and text. File items go through ShredFileItem with an overwrite
 * routine, and the sqlite3table and regdeletevalue schemes go to handlers installed with
 * SetShredderItemHandler. TKorvex3ControllerFerrox puts a batch into a shared TShredderQueue,
 * which is worked on another thread that posts progress and finished reports to a
 * TPumpedUiDispatcher. Those reports run only when the test pumps the dispatcher, so the test
 * plays the UI thread, and a Recorder collects the reports through member-function listeners.
 */
#include "engine/Shredder.Controller.Direct.h"
#include "engine/Tavrin.Files.List.Win32.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::TempDir;

namespace {

// One progress report as received: the batch total, the items still queued, the items shredded and
// failed so far, and the fraction done.
struct ProgressReport {
    int total, queued, shredded, failed;
    double fraction;
};
// Defaulted equality lets a test compare whole lists of finished reports exactly, fraction
// included.
struct FinishedReport {
    int total, shredded, failed;
    double fraction;
    bool operator==(const FinishedReport&) const = default;
};

// A listener object as a form would be: reports arrive through its methods.
class Recorder {
public:
    // NAME and CALLS let several recorders log, into one shared list, the order in which they were
    // called. When CALLS is null nothing is logged there.
    explicit Recorder(std::string name = {}, std::vector<std::string>* calls = nullptr)
        : name_(std::move(name)), calls_(calls)
    {
    }
    // Stores the report before running the hook, so a hook that stops the controller finds this
    // report already recorded.
    void OnProgress(int total, int queued, int shredded, int failed, double fraction)
    {
        progress.push_back({total, queued, shredded, failed, fraction});
        if (calls_ != nullptr)
            calls_->push_back(name_);
        if (onProgress)
            onProgress(queued);
    }
    void OnFinished(int total, int shredded, int failed, double fraction)
    {
        finished.push_back({total, shredded, failed, fraction});
        if (calls_ != nullptr)
            calls_->push_back(name_);
        if (onFinished)
            onFinished();
    }
    // Has the finished signature but is never added as a listener. Pairing it with an object gives
    // a listener that matches that object but not its method.
    void OnFinishedElsewhere(int, int, int, double) {}

    std::vector<int> queuedCounts() const
    {
        std::vector<int> counts;
        for (const auto& report : progress)
            counts.push_back(report.queued);
        return counts;
    }

    std::vector<ProgressReport> progress;
    std::vector<FinishedReport> finished;
    // Optional hooks that run inside a report, so a test can act on the controller at a chosen
    // point in the batch.
    std::function<void(int queued)> onProgress;
    std::function<void()> onFinished;

private:
    std::string name_;
    // Not owned, and may be null.
    std::vector<std::string>* calls_;
};

// A listener is an object pointer paired with a member function, and removal matches on that same
// pair.
TOnFerroxProgressEvent ProgressOf(Recorder& r) { return {&r, &Recorder::OnProgress}; }
TOnFerroxFinishedEvent FinishedOf(Recorder& r) { return {&r, &Recorder::OnFinished}; }

// Installs a handler for the length of a test.
class ScopedItemHandler {
public:
    // The expectation checks that the scheme accepts handlers. The destructor sets an empty
    // handler for the scheme, so the installed one does not outlive the test.
    ScopedItemHandler(std::string scheme, TShredderItemHandler handler) : scheme_(std::move(scheme))
    {
        EXPECT_TRUE(SetShredderItemHandler(scheme_, std::move(handler)));
    }
    ~ScopedItemHandler() { SetShredderItemHandler(scheme_, {}); }

private:
    std::string scheme_;
};

// An overwrite step that fails with REASON and leaves the file as it is.
TOverwriteRoutine FailingOverwrite(int reason)
{
    // Ignores the pass count, the path and the stop check, so the file is never touched; only
    // errorCode is set.
    return [reason](int, const std::string&, std::string&, int& errorCode, const std::function<bool()>&) {
        errorCode = reason;
        return false;
    };
}

// Builds the expected status list from item and status pairs, keeping their order.
std::vector<TShredStatusEntry> Entries(std::initializer_list<std::pair<std::string, int>> lines)
{
    std::vector<TShredStatusEntry> entries;
    for (const auto& [item, status] : lines)
        entries.push_back({item, status});
    return entries;
}

// c keeps 0 when nothing can be read. Tests poll this byte to see when the first pass has begun
// writing over the file.
char FirstByte(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    char c = 0;
    in.get(c);
    return c;
}

// lstat looks at the path itself, so a symbolic link counts as existing whatever its target does.
bool Exists(const std::string& path)
{
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

class ShredderControllerThreadedTest : public ::testing::Test {
protected:
    // One pass per file keeps the real overwrite quick; the pass count is not under test here.
    void SetUp() override { SetSolidStateOverride(TSolidStateOverride::ssoForceOn); }
    // Restores automatic detection so that the forced setting does not carry over into other
    // tests.
    void TearDown() override { SetSolidStateOverride(TSolidStateOverride::ssoAuto); }

    // Plays the UI thread until CONDITION holds; false after ten seconds.
    bool PumpUntil(const std::function<bool()>& condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            // Reports posted by the worker run only inside these pump calls, on the test thread.
            ui->pumpOne(10ms);
        }
        return true;
    }

    TempDir dir;
    // Both are shared with the controller or worker built in each test. That is how reports reach
    // the test, and how tests inspect the queue afterwards.
    std::shared_ptr<TPumpedUiDispatcher> ui = std::make_shared<TPumpedUiDispatcher>();
    std::shared_ptr<TShredderQueue> queue = std::make_shared<TShredderQueue>();
};

} // namespace

TEST(ShredderWorkItemTest, ItemsAreSplitIntoSchemeAndText)
{
    struct Case {
        std::string item;
        TShredderWorkItem expected;
    };
    const Case cases[] = {
        {"/home/u/a.txt", {"file", "/home/u/a.txt", "file:///home/u/a.txt"}},
        {"C:\\a.txt", {"file", "C:\\a.txt", "file://C:\\a.txt"}},
        {"/data/x://y", {"file", "/data/x://y", "file:///data/x://y"}},
        {"file:///d/x=1", {"file", "/d/x=1", "file:///d/x=1"}},
        {"sqlite3table://3@t@/p/db", {"sqlite3table", "3@t@/p/db", "sqlite3table://3@t@/p/db"}},
        {"eventlog://System", {"eventlog", "System", "eventlog://System"}},
        {"SQLITE3TABLE://3@t@/p/db", {"", "3@t@/p/db", "SQLITE3TABLE://3@t@/p/db"}},
        {"dir/a://b", {"", "b", "dir/a://b"}},
        {"://x", {"", "x", "://x"}},
    };
    for (const auto& c : cases) {
        const auto item = ParseShredderWorkItem(c.item);
        EXPECT_EQ(item.Scheme, c.expected.Scheme) << c.item;
        EXPECT_EQ(item.Text, c.expected.Text) << c.item;
        EXPECT_EQ(item.StatusItem, c.expected.StatusItem) << c.item;
    }
}

// eventlog and file refuse handlers, as do unknown, uppercase and empty schemes. sqlite3table
// accepts a handler, and an empty handler can be set for it too.
TEST(ShredderWorkItemTest, OnlyTheTableAndRegistrySchemesTakeHandlers)
{
    const auto handler = [](const std::string&) { return true; };
    for (const char* scheme : {"eventlog", "file", "SQLITE3TABLE", "ftp", ""})
        EXPECT_FALSE(SetShredderItemHandler(scheme, handler)) << scheme;
    EXPECT_TRUE(SetShredderItemHandler("sqlite3table", handler));
    EXPECT_TRUE(SetShredderItemHandler("sqlite3table", {}));
}

// Each case fakes an overwrite that fails with a given reason and checks the outcome and whether
// the file is gone. Going by the case names, a failed write or open gives Failed but still removes
// a regular file, while a failed rename or final delete counts as Shredded. The folder, the
// symbolic link and the FIFO are not removed and give Failed, and the link's target keeps its
// content.
TEST(ShredFileItemTest, FailedOverwriteRemovesOnlyRegularFilesAndCountsAsShreddedOnlyWhenEveryPassWorked)
{
    TempDir dir;
    struct Case {
        const char* name;
        std::function<std::string()> make; // returns the item's path
        int reason;
        bool renames; // the fake moved the file to another name before failing
        TShredOutcome outcome;
        bool removed;
    };
    const Case cases[] = {
        {"write failed", [&] { return dir.writeFile("w.txt", "secret"); }, 4, false, TShredOutcome::Failed, true},
        {"open failed", [&] { return dir.writeFile("o.txt", "secret"); }, 3, false, TShredOutcome::Failed, true},
        {"rename failed", [&] { return dir.writeFile("r.txt", "secret"); }, 6, false, TShredOutcome::Shredded, true},
        {"final delete failed", [&] { return dir.writeFile("d.txt", "secret"); }, 7, true, TShredOutcome::Shredded,
         true},
        {"folder",
         [&] {
             fs::create_directory(dir.path() / "folder");
             return dir.file("folder");
         },
         1, false, TShredOutcome::Failed, false},
        {"link",
         [&] {
             fs::create_symlink(dir.writeFile("target.txt", "kept"), dir.path() / "link");
             return dir.file("link");
         },
         4, false, TShredOutcome::Failed, false},
        {"fifo",
         [&] {
             mkfifo(dir.file("fifo").c_str(), 0600);
             return dir.file("fifo");
         },
         3, false, TShredOutcome::Failed, false},
    };
    for (const auto& c : cases) {
        const std::string path = c.make();
        const std::string renamed = path + ".renamed";
        // When renames is set, the fake moves the file and reports the new name through
        // newFilename, so the removal has to follow that name.
        const TOverwriteRoutine overwrite = [&](int passes, const std::string& target, std::string& newFilename,
                                                int& errorCode, const std::function<bool()>&) {
            // Every call is asked for the standard pass count.
            EXPECT_EQ(passes, kShredderFilePasses);
            if (c.renames) {
                fs::rename(target, renamed);
                newFilename = renamed;
            }
            errorCode = c.reason;
            return false;
        };
        // A default stop token never reports a stop request.
        EXPECT_EQ(ShredFileItem(path, overwrite, {}), c.outcome) << c.name;
        // Both names must be gone for a case to count as removed, which covers the fake that
        // renamed the file first.
        EXPECT_EQ(!Exists(path) && !Exists(renamed), c.removed) << c.name;
    }
    EXPECT_EQ(testsupport::readFile(dir.file("target.txt")), "kept");
}

// A file renamed into the path while the passes run is a different file. It survives the failed
// overwrite with its new content.
TEST(ShredFileItemTest, FileReplacedWhileShreddingIsNotDeletedByTheFallback)
{
    TempDir dir;
    const std::string path = dir.writeFile("doc.txt", "secret");
    const TOverwriteRoutine overwrite = [&](int, const std::string& target, std::string&, int& errorCode,
                                            const std::function<bool()>&) {
        // An editor saves through a temporary file and a rename while the passes run.
        dir.writeFile("doc.txt.tmp", "new version");
        fs::rename(dir.file("doc.txt.tmp"), target);
        errorCode = 3;
        return false;
    };
    EXPECT_EQ(ShredFileItem(path, overwrite, {}), TShredOutcome::Failed);
    EXPECT_EQ(testsupport::readFile(path), "new version");
}

// When a stop is requested during the passes, the outcome is Interrupted and the file is not
// removed, so it keeps its content.
TEST(ShredFileItemTest, RunEndedByStopLeavesTheFileAlone)
{
    TempDir dir;
    const auto path = dir.writeFile("x.txt", "secret");
    std::stop_source stop;
    const TOverwriteRoutine overwrite = [&](int, const std::string&, std::string&, int& errorCode,
                                            const std::function<bool()>& stopRequested) {
        stop.request_stop();
        EXPECT_TRUE(stopRequested());
        errorCode = 3;
        return false;
    };
    EXPECT_EQ(ShredFileItem(path, overwrite, stop.get_token()), TShredOutcome::Interrupted);
    EXPECT_EQ(testsupport::readFile(path), "secret");
}

TEST_F(ShredderControllerThreadedTest, BatchOfThreeCountsDownThenFinishesOnce)
{
    const std::vector<std::string> files{dir.writeFile("a.txt", std::string(5000, 'a')),
                                         dir.writeFile("a=b.txt", "with equals"), dir.writeFile("c.txt", "")};
    TKorvex3ControllerFerrox controller(queue, ui);
    Recorder recorder;
    controller.AddProgressListener(ProgressOf(recorder));
    controller.AddFinishedListener(FinishedOf(recorder));

    ASSERT_TRUE(controller.QueueShredderFile(files));
    // Right after queuing, progress for the new batch reads 0.
    EXPECT_DOUBLE_EQ(controller.GetProgress(), 0.0);
    ASSERT_TRUE(PumpUntil([&] { return !recorder.finished.empty(); }));

    EXPECT_EQ(recorder.queuedCounts(), (std::vector<int>{3, 2, 1, 0}));
    const double fractions[] = {0.0, 1.0 / 3, 2.0 / 3, 1.0};
    for (std::size_t i = 0; i < recorder.progress.size(); ++i) {
        EXPECT_EQ(recorder.progress[i].total, 3);
        EXPECT_DOUBLE_EQ(recorder.progress[i].fraction, fractions[i]);
    }
    EXPECT_EQ(recorder.finished, (std::vector<FinishedReport>{{3, 3, 0, 1.0}}));
    for (const auto& file : files)
        EXPECT_FALSE(Exists(file)) << file;

    const auto expected =
        Entries({{"file://" + files[0], 1}, {"file://" + files[1], 1}, {"file://" + files[2], 1}});
    EXPECT_EQ(controller.GetQueueStatusEntries(), expected);
    EXPECT_EQ(ParseShredStatusText(controller.GetQueueFileCount("unused")), expected);
    EXPECT_DOUBLE_EQ(controller.GetProgress(), 1.0);
    EXPECT_DOUBLE_EQ(controller.GetSuccessRate(), 1.0);
    EXPECT_EQ(controller.GetProcessedCount(), 3);
}

// Only the exact lowercase schemes reach their handlers, and every other item fails without any
// call. A handler that throws yields status 2 and the batch carries on, and a handler that returns
// false also gives 2. The finished report shows 7 items, 1 shredded and 6 failed, at fraction 1.
TEST_F(ShredderControllerThreadedTest, SchemesMatchExactlyAndOnlyInstalledHandlersAreCalled)
{
    std::vector<std::string> tableCalls;
    std::vector<std::string> registryCalls;
    ScopedItemHandler table("sqlite3table", [&](const std::string& text) {
        tableCalls.push_back(text);
        if (text == "throw")
            throw std::runtime_error("database is locked");
        return true;
    });
    ScopedItemHandler registry("regdeletevalue", [&](const std::string& text) {
        registryCalls.push_back(text);
        return false;
    });
    struct Case {
        std::string item;
        int status;
    };
    const Case cases[] = {
        {"eventlog://System", 2},
        {"SQLITE3TABLE://3@t@/x.db", 2},
        {"RegDeleteValue://HKEY_CURRENT_USER\\K\\V", 2},
        {"ftp://host/x", 2},
        {"sqlite3table://throw", 2},
        {"sqlite3table://3@moz_cookies@/p/cookies.sqlite", 1},
        {"regdeletevalue://HKEY_CURRENT_USER\\Software\\K\\V", 2},
    };
    std::vector<std::string> items;
    std::vector<TShredStatusEntry> expected;
    for (const auto& c : cases) {
        items.push_back(c.item);
        expected.push_back({c.item, c.status});
    }
    TKorvex3ControllerFerrox controller(queue, ui);
    Recorder recorder;
    controller.AddFinishedListener(FinishedOf(recorder));
    ASSERT_TRUE(controller.QueueShredderFile(items));
    ASSERT_TRUE(PumpUntil([&] { return !recorder.finished.empty(); }));

    EXPECT_EQ(controller.GetQueueStatusEntries(), expected);
    EXPECT_EQ(tableCalls, (std::vector<std::string>{"throw", "3@moz_cookies@/p/cookies.sqlite"}));
    EXPECT_EQ(registryCalls, (std::vector<std::string>{"HKEY_CURRENT_USER\\Software\\K\\V"}));
    EXPECT_EQ(recorder.finished, (std::vector<FinishedReport>{{7, 1, 6, 1.0}}));
}

TEST_F(ShredderControllerThreadedTest, FoldersFailUntouchedAndRootedPathsWithSchemeMarksAreFiles)
{
    fs::create_directory(dir.path() / "folder");
    const auto inner = dir.writeFile("folder/inner.txt", "inner");
    const auto target = dir.writeFile("target.txt", "target");
    fs::create_symlink(target, dir.path() / "link");
    dir.writeFile("x:/y", "under a folder named x:");
    const std::string folder = dir.file("folder");
    const std::string link = dir.file("link");
    const std::string colonPath = dir.path().string() + "/x://y";

    TKorvex3ControllerFerrox controller(queue, ui);
    Recorder recorder;
    controller.AddFinishedListener(FinishedOf(recorder));
    ASSERT_TRUE(controller.QueueShredderFile({folder, link, colonPath}));
    ASSERT_TRUE(PumpUntil([&] { return !recorder.finished.empty(); }));

    EXPECT_EQ(controller.GetQueueStatusEntries(),
              Entries({{"file://" + folder, 2}, {"file://" + link, 2}, {"file://" + colonPath, 1}}));
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(testsupport::readFile(inner), "inner");
    EXPECT_EQ(testsupport::readFile(target), "target");
    EXPECT_FALSE(Exists(dir.file("x:/y")));
}

// An empty batch returns true, posts no report and leaves progress at 1. The next batch then
// counts only its own item, so its total is 1.
TEST_F(ShredderControllerThreadedTest, EmptyQueueCallSucceedsWithoutCountingOrReporting)
{
    TKorvex3ControllerFerrox controller(queue, ui);
    Recorder recorder;
    controller.AddProgressListener(ProgressOf(recorder));
    controller.AddFinishedListener(FinishedOf(recorder));
    ASSERT_TRUE(controller.QueueShredderFile({}));
    EXPECT_DOUBLE_EQ(controller.GetProgress(), 1.0);

    const auto file = dir.writeFile("one.txt", "1");
    ASSERT_TRUE(controller.QueueShredderFile({file}));
    ASSERT_TRUE(PumpUntil([&] { return !recorder.finished.empty(); }));
    ASSERT_FALSE(recorder.progress.empty());
    EXPECT_EQ(recorder.progress.front().total, 1);
    EXPECT_EQ(recorder.finished, (std::vector<FinishedReport>{{1, 1, 0, 1.0}}));
    EXPECT_DOUBLE_EQ(controller.GetProgress(), 1.0);
}

// The hook stops the controller from inside the report made after the first item is done, when 3
// are queued. The batch then ends with a report showing 0 queued and a finished report with one of
// four shredded, fraction 0.25. The other files keep their content, and the status list holds only
// the first item.
TEST_F(ShredderControllerThreadedTest, StopRequestMidBatchClosesTheBatchAndLeavesTheRest)
{
    std::vector<std::string> files;
    for (const char* name : {"1.txt", "2.txt", "3.txt", "4.txt"})
        files.push_back(dir.writeFile(name, name));
    TKorvex3ControllerFerrox controller(queue, ui);
    Recorder recorder;
    recorder.onProgress = [&](int queued) {
        if (queued == 3)
            controller.TerminateWorker();
    };
    controller.AddProgressListener(ProgressOf(recorder));
    controller.AddFinishedListener(FinishedOf(recorder));
    ASSERT_TRUE(controller.QueueShredderFile(files));
    ASSERT_TRUE(PumpUntil([&] { return !recorder.finished.empty(); }));

    EXPECT_EQ(recorder.queuedCounts(), (std::vector<int>{4, 3, 0}));
    EXPECT_EQ(recorder.finished, (std::vector<FinishedReport>{{4, 1, 0, 0.25}}));
    EXPECT_FALSE(Exists(files[0]));
    for (std::size_t i = 1; i < files.size(); ++i)
        EXPECT_EQ(testsupport::readFile(files[i]), fs::path(files[i]).filename().string());
    EXPECT_EQ(controller.GetQueueStatusEntries(), Entries({{"file://" + files[0], 1}}));
}

// Runs the worker class directly, with a fake overwrite that loops until asked to stop. Shutdown
// must stop the first item in the middle of its passes and count 3 items as dropped: the
// interrupted one plus the two still queued. No report is posted, no status entry is written, and
// every file keeps its content.
TEST_F(ShredderControllerThreadedTest, ShutdownStopsBetweenPassesJoinsAndCountsDroppedItems)
{
    const auto first = dir.writeFile("first.txt", "first");
    const auto second = dir.writeFile("second.txt", "second");
    const auto late = dir.writeFile("late.txt", "late");
    std::promise<void> started;
    auto startedSignal = started.get_future();
    int finishedReports = 0;
    const TOverwriteRoutine overwrite = [&](int, const std::string&, std::string&, int& errorCode,
                                            const std::function<bool()>& stopRequested) {
        // A promise can be set only once. Shutdown ends the run inside this first item, so the
        // fake is never called again.
        started.set_value();
        // Pass after pass until asked to stop; the bound turns a lost stop into a failure.
        for (int pass = 0; pass < 10000 && !stopRequested(); ++pass)
            std::this_thread::sleep_for(1ms);
        errorCode = 3;
        return false;
    };
    auto worker = std::make_unique<TSecureFileShredderThread>(
        queue, ui, [](int, int, int, int) {}, [&](int, int, int) { ++finishedReports; }, overwrite);
    queue->AddStrings({first, second});
    worker->Wake();
    // Waits until the worker is inside the first overwrite, so the stop lands during the passes
    // rather than between items.
    ASSERT_TRUE(PumpUntil([&] { return startedSignal.wait_for(0s) == std::future_status::ready; }));
    // Added after the run has started, so the dropped count also covers items queued while a run
    // is active.
    queue->AddStrings({late});

    worker->Shutdown();
    EXPECT_EQ(worker->DroppedCount(), 3);
    EXPECT_EQ(ui->pump(), 0);
    EXPECT_EQ(finishedReports, 0);
    EXPECT_TRUE(queue->GetStatusEntries().empty());
    EXPECT_EQ(testsupport::readFile(first), "first");
    EXPECT_EQ(testsupport::readFile(second), "second");
    EXPECT_EQ(testsupport::readFile(late), "late");
}

// Uses the real overwrite on a 16 MiB file, with solid-state forcing turned off, so the passes
// take long enough to interrupt. Once the first byte changes, shutdown must leave the file under
// its own name, count it as dropped and write no status entry.
TEST_F(ShredderControllerThreadedTest, RealOverwriteStopsAtAPassBoundaryWithTheFileInPlace)
{
    SetSolidStateOverride(TSolidStateOverride::ssoForceOff);
    const auto big = dir.writeFile("big.bin", std::string(16 * 1024 * 1024, 'S'));
    auto worker = std::make_unique<TSecureFileShredderThread>(queue, ui, nullptr, nullptr);
    queue->AddStrings({big});
    worker->Wake();
    // The first pass writes zeros from the start of the file.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (FirstByte(big) == 'S' && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    ASSERT_NE(FirstByte(big), 'S') << "the overwrite never started";

    worker->Shutdown();
    EXPECT_EQ(worker->DroppedCount(), 1);
    EXPECT_TRUE(Exists(big)) << "an interrupted file keeps its name";
    EXPECT_TRUE(queue->GetStatusEntries().empty());
}

// Waits until the worker has posted its first report, then destroys the controller before any
// pump. Pumping afterwards must run nothing, so no listener is called once the controller is gone.
TEST_F(ShredderControllerThreadedTest, ReleasedControllerNeverRunsAPendingReport)
{
    Recorder recorder;
    {
        TKorvex3ControllerFerrox controller(queue, ui);
        controller.AddProgressListener(ProgressOf(recorder));
        ASSERT_TRUE(controller.QueueShredderFile({dir.writeFile("x.txt", "x")}));
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (ui->pendingCount() == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        ASSERT_EQ(ui->pendingCount(), 1) << "the worker never asked for its first report";
    }
    EXPECT_EQ(ui->pump(), 0);
    EXPECT_TRUE(recorder.progress.empty());
}

// Adding returns the slot index. Removal matches both object and method, and the last listener
// moves into the freed slot. After b is removed the slots hold a, a, c, so a finished report calls
// them in that order. The two removals that match nothing change nothing.
TEST_F(ShredderControllerThreadedTest, ListenersAreRemovedByObjectAndMethodSwappingInTheLast)
{
    std::vector<std::string> calls;
    Recorder a("a", &calls), b("b", &calls), c("c", &calls), never("never", &calls);
    TKorvex3ControllerFerrox controller(queue, ui, FailingOverwrite(4));
    EXPECT_EQ(controller.AddFinishedListener(FinishedOf(a)), 0);
    EXPECT_EQ(controller.AddFinishedListener(FinishedOf(b)), 1);
    EXPECT_EQ(controller.AddFinishedListener(FinishedOf(c)), 2);
    EXPECT_EQ(controller.AddFinishedListener(FinishedOf(a)), 3);
    controller.RemoveFinishedListener(FinishedOf(b)); // the last (a) moves into b's place
    controller.RemoveFinishedListener(FinishedOf(never));
    // The same object as a listener but another method, so this removes nothing.
    controller.RemoveFinishedListener({&c, &Recorder::OnFinishedElsewhere});

    const auto runBatch = [&] {
        calls.clear();
        const auto before = a.finished.size() + c.finished.size();
        EXPECT_TRUE(controller.QueueShredderFile({dir.file("missing")}));
        // Waits on a and c together, since each batch has to reach both of them.
        return PumpUntil([&] { return a.finished.size() + c.finished.size() > before; });
    };
    ASSERT_TRUE(runBatch());
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "a", "c"}));

    // Expected order afterwards: c, then a.
    controller.RemoveFinishedListener(FinishedOf(a)); // the first a goes, c takes its place
    ASSERT_TRUE(runBatch());
    EXPECT_EQ(calls, (std::vector<std::string>{"c", "a"}));
}

// Changes a listener makes while it runs take effect only from the next report. During the first
// report, first removes itself and adds eight listeners, yet that report still calls first and
// then other. The next report calls other and then the eight added listeners in order.
TEST_F(ShredderControllerThreadedTest, ListenerChangesDuringAReportTakeEffectFromTheNextReport)
{
    std::vector<std::string> calls;
    Recorder first("first", &calls), other("other", &calls), added("added", &calls);
    TKorvex3ControllerFerrox controller(queue, ui, FailingOverwrite(4));
    first.onFinished = [&] {
        controller.RemoveFinishedListener(FinishedOf(first));
        for (int i = 0; i < 8; ++i) // enough to move the listener array
            controller.AddFinishedListener(FinishedOf(added));
    };
    controller.AddFinishedListener(FinishedOf(first));
    controller.AddFinishedListener(FinishedOf(other));

    ASSERT_TRUE(controller.QueueShredderFile({dir.file("missing")}));
    ASSERT_TRUE(PumpUntil([&] { return !other.finished.empty(); }));
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "other"}));

    calls.clear();
    ASSERT_TRUE(controller.QueueShredderFile({dir.file("missing")}));
    ASSERT_TRUE(PumpUntil([&] { return other.finished.size() == 2; }));
    std::vector<std::string> expected{"other"};
    expected.insert(expected.end(), 8, "added");
    EXPECT_EQ(calls, expected);
}

// With an overwrite that fails, the regular file is still removed, yet the item counts as failed.
// That gives status 2, a finished report of 1 total, 0 shredded and 1 failed, and a success rate
// of 0.
TEST_F(ShredderControllerThreadedTest, FileWhoseOverwriteFailedCountsAsFailedThoughItIsGone)
{
    const auto file = dir.writeFile("stubborn.txt", "secret");
    TKorvex3ControllerFerrox controller(queue, ui, FailingOverwrite(4));
    Recorder recorder;
    controller.AddFinishedListener(FinishedOf(recorder));
    ASSERT_TRUE(controller.QueueShredderFile({file}));
    ASSERT_TRUE(PumpUntil([&] { return !recorder.finished.empty(); }));

    EXPECT_FALSE(Exists(file));
    EXPECT_EQ(controller.GetQueueStatusEntries(), Entries({{"file://" + file, 2}}));
    EXPECT_EQ(recorder.finished, (std::vector<FinishedReport>{{1, 0, 1, 1.0}}));
    EXPECT_DOUBLE_EQ(controller.GetSuccessRate(), 0.0);
}

// FerroxController returns one shared instance, which here uses the dispatcher and queue set
// before its first use. The teardown call and the two resets afterwards keep these process-wide
// settings from reaching other tests.
TEST_F(ShredderControllerThreadedTest, ProcessWideControllerUsesTheProcessWideQueueAndDispatcher)
{
    SetUiDispatcher(ui);
    SetShredderQueueForTesting(queue);
    const auto file = dir.writeFile("global.txt", "g");
    Recorder recorder;
    FerroxController().AddFinishedListener(FinishedOf(recorder));
    EXPECT_EQ(&FerroxController(), &FerroxController());
    ASSERT_TRUE(FerroxController().QueueShredderFile({file}));
    ASSERT_TRUE(PumpUntil([&] { return !recorder.finished.empty(); }));
    ShredderControllerDirectTeardown();
    SetUiDispatcher(nullptr);
    SetShredderQueueForTesting(nullptr);

    EXPECT_FALSE(Exists(file));
    EXPECT_EQ(queue->GetStatusEntries(), Entries({{"file://" + file, 1}}));
}
