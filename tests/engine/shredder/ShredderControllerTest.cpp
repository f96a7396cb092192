#include "engine/shredder/ShredderController.h"
#include "engine/shredder/FileGroups.h"
#include "engine/templates/FileTemplate.h"
#include "support/LoopImage.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::TempDir;

namespace {

struct ProgressReport {
    int total, queued, shredded, failed;
    double fraction;
};
struct FinishedReport {
    int total, shredded, failed;
    double fraction;
    bool operator==(const FinishedReport&) const = default;
};

// A listener object as a form would be: reports arrive through its methods.
class Recorder {
public:
    explicit Recorder(std::string name = {}, std::vector<std::string>* calls = nullptr)
        : name_(std::move(name)), calls_(calls)
    {
    }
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
    std::function<void(int queued)> onProgress;
    std::function<void()> onFinished;

private:
    std::string name_;
    std::vector<std::string>* calls_;
};

TOnFerroxProgressEvent ProgressOf(Recorder& r) { return {&r, &Recorder::OnProgress}; }
TOnFerroxFinishedEvent FinishedOf(Recorder& r) { return {&r, &Recorder::OnFinished}; }

// Installs a handler for the length of a test.
class ScopedItemHandler {
public:
    ScopedItemHandler(std::string scheme, TShredderItemHandler handler) : scheme_(std::move(scheme))
    {
        EXPECT_TRUE(SetShredderItemHandler(scheme_, std::move(handler)));
    }
    ~ScopedItemHandler() { SetShredderItemHandler(scheme_, {}); }

private:
    std::string scheme_;
};

// An overwrite step that fails with REASON and leaves the file as it is.
TShredFileSettings FailingOverwrite(int reason)
{
    TShredFileSettings settings;
    settings.Overwrite = [reason](int, const std::string&, const TShredOptions&) {
        TShredResult result;
        result.ErrorCode = reason;
        result.FailureText = "write: Input/output error";
        return result;
    };
    return settings;
}

// One pass per file keeps the real overwrite quick; the pass count is not under test here.
TShredFileSettings OnePass()
{
    TShredFileSettings settings;
    settings.IsSolidState = [](dev_t) { return true; };
    return settings;
}

using Outcome = std::pair<std::string, TShredOutcome>;

// Item and outcome of each status entry (reasons are checked where they matter).
std::vector<Outcome> Outcomes(const std::vector<TShredStatusEntry>& entries)
{
    std::vector<Outcome> outcomes;
    for (const auto& entry : entries)
        outcomes.emplace_back(entry.item, entry.status);
    return outcomes;
}

// 1 for shredded, 2 for failed, as the status text writes them.
std::vector<Outcome> Entries(std::initializer_list<std::pair<std::string, int>> lines)
{
    std::vector<Outcome> outcomes;
    for (const auto& [item, status] : lines)
        outcomes.emplace_back(item, status == 1 ? TShredOutcome::Shredded : TShredOutcome::Failed);
    return outcomes;
}

char FirstByte(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    char c = 0;
    in.get(c);
    return c;
}

bool Exists(const std::string& path)
{
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

class ShredderControllerThreadedTest : public ::testing::Test {
protected:
    // Plays the UI thread until CONDITION holds; false after ten seconds.
    bool PumpUntil(const std::function<bool()>& condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            ui->pumpOne(10ms);
        }
        return true;
    }

    TempDir dir;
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

TEST(ShredderWorkItemTest, OnlyTheTableAndRegistrySchemesTakeHandlers)
{
    const auto handler = [](const std::string&) { return true; };
    for (const char* scheme : {"eventlog", "file", "SQLITE3TABLE", "ftp", ""})
        EXPECT_FALSE(SetShredderItemHandler(scheme, handler)) << scheme;
    EXPECT_TRUE(SetShredderItemHandler("sqlite3table", handler));
    EXPECT_TRUE(SetShredderItemHandler("sqlite3table", {}));
}

TEST(ShredFileItemTest, OutcomeFollowsWhatTheOverwriteReachedAndKeepsItsReason)
{
    struct Case {
        const char* name;
        bool ok, passesDone, removed, stop;
        TShredOutcome outcome;
        std::string reason;
    };
    const Case cases[] = {
        {"every step worked", true, true, true, false, TShredOutcome::Shredded, ""},
        {"no random name, removed under its own name", false, true, true, false, TShredOutcome::Shredded, ""},
        {"final delete failed", false, true, false, false, TShredOutcome::Failed, "the reason"},
        {"removed but never overwritten (copy-on-write)", false, false, true, false, TShredOutcome::Failed,
         "the reason"},
        {"left in place (hard links)", false, false, false, false, TShredOutcome::Failed, "the reason"},
        {"stopped", false, false, false, true, TShredOutcome::Interrupted, "the reason"},
    };
    for (const bool fromWalk : {false, true}) {
        for (const auto& c : cases) {
            std::stop_source stop;
            TShredFileSettings settings;
            settings.IsSolidState = [](dev_t) { return true; };
            settings.Overwrite = [&](int passes, const std::string& path, const TShredOptions& options) {
                EXPECT_EQ(passes, kShredderFilePasses);
                EXPECT_EQ(path, "/d/x.txt");
                EXPECT_EQ(options.NoLinksOnPath, fromWalk);
                EXPECT_TRUE(options.RemoveWhenRenameFails);
                EXPECT_TRUE(options.IsSolidState && options.IsSolidState(0));
                if (c.stop)
                    stop.request_stop();
                EXPECT_EQ(options.StopRequested(), c.stop);
                TShredResult result;
                result.Ok = c.ok;
                result.PassesDone = c.passesDone;
                result.Removed = c.removed;
                result.FailureText = c.ok ? "" : "the reason";
                return result;
            };
            const TShredItemResult result = ShredFileItem("/d/x.txt", fromWalk, settings, stop.get_token());
            EXPECT_EQ(result.Outcome, c.outcome) << c.name;
            EXPECT_EQ(result.Reason, c.reason) << c.name;
        }
    }
}

// A file, or the folder it was in, gone before the worker reaches it was not destroyed by us: the
// item fails, and says so plainly. Any other file the routine cannot find keeps its own reason.
TEST(ShredFileItemTest, AFileGoneBeforeTheWorkerFailsAsNotFound)
{
    testsupport::TempDir dir;
    std::filesystem::create_directory(dir.file("folder"));
    dir.writeFile("folder/moved.txt", "data");
    std::filesystem::rename(dir.file("folder"), dir.file("moved-folder"));
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    TShredFileSettings settings;
    settings.IsSolidState = [](dev_t) { return true; };
    for (const std::string& gone : {dir.file("folder/moved.txt"), dir.file("never-there.txt")}) {
        const TShredItemResult result = ShredFileItem(gone, false, settings, {});
        EXPECT_EQ(result.Outcome, TShredOutcome::Failed) << gone;
        EXPECT_EQ(result.Reason, ItemNotFoundText()) << gone;
    }
    const TShredItemResult fifo = ShredFileItem(dir.file("fifo"), false, settings, {});
    EXPECT_EQ(fifo.Outcome, TShredOutcome::Failed);
    EXPECT_EQ(fifo.Reason, "find: not a regular file");
    EXPECT_EQ(testsupport::readFile(dir.file("moved-folder/moved.txt")), "data");
}

TEST_F(ShredderControllerThreadedTest, BatchOfThreeCountsDownThenFinishesOnce)
{
    const std::vector<std::string> files{dir.writeFile("a.txt", std::string(5000, 'a')),
                                         dir.writeFile("a=b.txt", "with equals"), dir.writeFile("c.txt", "")};
    TKorvex3ControllerFerrox controller(queue, ui, OnePass());
    Recorder recorder;
    controller.AddProgressListener(ProgressOf(recorder));
    controller.AddFinishedListener(FinishedOf(recorder));

    ASSERT_TRUE(controller.QueueShredderFile(files));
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
    EXPECT_EQ(Outcomes(controller.GetQueueStatusEntries()), expected);
    EXPECT_EQ(Outcomes(ParseShredStatusText(controller.GetQueueFileCount("unused"))), expected);
    EXPECT_DOUBLE_EQ(controller.GetProgress(), 1.0);
    EXPECT_DOUBLE_EQ(controller.GetSuccessRate(), 1.0);
    EXPECT_EQ(controller.GetProcessedCount(), 3);
}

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
        return TShredItemResult(TShredOutcome::Failed, "delete value: Access denied");
    });
    const std::string noHandler = "no handler for this kind of item";
    const std::vector<TShredStatusEntry> expected = {
        {"eventlog://System", TShredOutcome::Failed, noHandler},
        {"SQLITE3TABLE://3@t@/x.db", TShredOutcome::Failed, noHandler},
        {"RegDeleteValue://HKEY_CURRENT_USER\\K\\V", TShredOutcome::Failed, noHandler},
        {"ftp://host/x", TShredOutcome::Failed, noHandler},
        {"sqlite3table://throw", TShredOutcome::Failed, "error: database is locked"},
        {"sqlite3table://3@moz_cookies@/p/cookies.sqlite", TShredOutcome::Shredded, ""},
        {"regdeletevalue://HKEY_CURRENT_USER\\Software\\K\\V", TShredOutcome::Failed,
         "delete value: Access denied"},
    };
    std::vector<std::string> items;
    for (const auto& entry : expected)
        items.push_back(entry.item);
    TKorvex3ControllerFerrox controller(queue, ui, OnePass());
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

    TKorvex3ControllerFerrox controller(queue, ui, OnePass());
    Recorder recorder;
    controller.AddFinishedListener(FinishedOf(recorder));
    ASSERT_TRUE(controller.QueueShredderFile({folder, link, colonPath}));
    ASSERT_TRUE(PumpUntil([&] { return !recorder.finished.empty(); }));

    EXPECT_EQ(Outcomes(controller.GetQueueStatusEntries()),
              Entries({{"file://" + folder, 2}, {"file://" + link, 2}, {"file://" + colonPath, 1}}));
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(testsupport::readFile(inner), "inner");
    EXPECT_EQ(testsupport::readFile(target), "target");
    EXPECT_FALSE(Exists(dir.file("x:/y")));
}

TEST_F(ShredderControllerThreadedTest, WalkItemsAreNeverRedirectedThroughALinkedFolder)
{
    // A template walk lists a cache folder; before the shred another user swaps a folder in it for
    // a link to a victim's folder. A dropped path may go through a link the user named.
    const auto listed = dir.writeFile("cache/sub/item.dat", "cache entry");
    const auto victim = dir.writeFile("victims/item.dat", "keep me");
    const auto dropped = dir.writeFile("real/dropped.txt", "dropped");
    fs::create_directory_symlink(dir.path() / "real", dir.path() / "linked");
    std::vector<std::string> items;
    ListFolderFiles(dir.file("cache"), "*.*", true, items);
    ASSERT_EQ(items, std::vector<std::string>{"file://" + listed});
    fs::rename(dir.path() / "cache" / "sub", dir.path() / "cache" / "sub.old");
    fs::create_directory_symlink(dir.path() / "victims", dir.path() / "cache" / "sub");
    items.push_back(dir.file("linked/dropped.txt"));

    TKorvex3ControllerFerrox controller(queue, ui, OnePass());
    Recorder recorder;
    controller.AddFinishedListener(FinishedOf(recorder));
    ASSERT_TRUE(controller.QueueShredderFile(items));
    ASSERT_TRUE(PumpUntil([&] { return !recorder.finished.empty(); }));

    const auto entries = controller.GetQueueStatusEntries();
    EXPECT_EQ(Outcomes(entries), Entries({{"file://" + listed, 2}, {"file://" + dir.file("linked/dropped.txt"), 1}}));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].reason.rfind("folder: ", 0), 0u) << entries[0].reason;
    EXPECT_EQ(testsupport::readFile(victim), "keep me");
    EXPECT_EQ(testsupport::readFile(dir.file("cache/sub.old/item.dat")), "cache entry");
    EXPECT_FALSE(Exists(dropped));
}

TEST_F(ShredderControllerThreadedTest, EmptyQueueCallSucceedsWithoutCountingOrReporting)
{
    TKorvex3ControllerFerrox controller(queue, ui, OnePass());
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

TEST_F(ShredderControllerThreadedTest, StopRequestMidBatchClosesTheBatchAndLeavesTheRest)
{
    // Files above the small-file limit go one at a time, so the stop falls between two of them.
    const std::string padding(static_cast<std::size_t>(kSmallFileLimit), '.');
    std::vector<std::string> files;
    for (const char* name : {"1.txt", "2.txt", "3.txt", "4.txt"})
        files.push_back(dir.writeFile(name, name + padding));
    TKorvex3ControllerFerrox controller(queue, ui, OnePass());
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
        EXPECT_EQ(testsupport::readFile(files[i]), fs::path(files[i]).filename().string() + padding);
    EXPECT_EQ(Outcomes(controller.GetQueueStatusEntries()), Entries({{"file://" + files[0], 1}}));
}

TEST_F(ShredderControllerThreadedTest, ShutdownStopsBetweenPassesJoinsAndCountsDroppedItems)
{
    const auto first = dir.writeFile("first.txt", "first");
    const auto second = dir.writeFile("second.txt", "second");
    const auto late = dir.writeFile("late.txt", "late");
    std::promise<void> started;
    auto startedSignal = started.get_future();
    std::once_flag startedOnce;
    int finishedReports = 0;
    TShredFileSettings settings;
    // The two small files run side by side: both wait for the stop.
    settings.Overwrite = [&](int, const std::string&, const TShredOptions& options) {
        std::call_once(startedOnce, [&] { started.set_value(); });
        // Pass after pass until asked to stop; the bound turns a lost stop into a failure.
        for (int pass = 0; pass < 10000 && !options.StopRequested(); ++pass)
            std::this_thread::sleep_for(1ms);
        TShredResult result;
        result.ErrorCode = 3;
        return result;
    };
    auto worker = std::make_unique<TSecureFileShredderThread>(
        queue, ui, [](int, int, int, int) {}, [&](int, int, int) { ++finishedReports; }, settings);
    queue->AddStrings({first, second});
    worker->Wake();
    ASSERT_TRUE(PumpUntil([&] { return startedSignal.wait_for(0s) == std::future_status::ready; }));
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

TEST_F(ShredderControllerThreadedTest, SmallFilesRunSideBySideLargeOnesAloneOutcomesInQueueOrder)
{
    // Expected groups: three small files, the large one alone, two small files.
    const std::string large(static_cast<std::size_t>(kSmallFileLimit) + 1, 'L');
    const std::vector<std::string> files{dir.writeFile("s1", "1"), dir.writeFile("s2", "2"), dir.writeFile("s3", "3"),
                                         dir.writeFile("big", large), dir.writeFile("s4", "4"),
                                         dir.writeFile("s5", "5")};
    const std::map<std::string, std::pair<int, int>> groupOf{{files[0], {0, 3}}, {files[1], {0, 3}},
                                                             {files[2], {0, 3}}, {files[3], {1, 1}},
                                                             {files[4], {2, 2}}, {files[5], {2, 2}}};
    std::mutex lock;
    std::condition_variable arrived;
    std::map<int, int> arrivals;
    std::map<std::string, bool> metItsGroup;
    int running = 0;
    int mostRunning = 0;
    TShredFileSettings settings;
    // Each call waits (within a bound) for the rest of its expected group: run one after the
    // other, the first of a group would wait alone and miss it.
    settings.Overwrite = [&](int, const std::string& path, const TShredOptions&) {
        const auto [group, size] = groupOf.at(path);
        std::unique_lock held(lock);
        mostRunning = std::max(mostRunning, ++running);
        ++arrivals[group];
        arrived.notify_all();
        metItsGroup[path] = arrived.wait_for(held, 10s, [&, g = group, n = size] { return arrivals[g] == n; });
        --running;
        TShredResult result;
        result.Ok = path != files[1];
        result.FailureText = result.Ok ? "" : "write: Input/output error";
        return result;
    };
    TKorvex3ControllerFerrox controller(queue, ui, settings);
    Recorder recorder;
    controller.AddProgressListener(ProgressOf(recorder));
    controller.AddFinishedListener(FinishedOf(recorder));
    ASSERT_TRUE(controller.QueueShredderFile(files));
    ASSERT_TRUE(PumpUntil([&] { return !recorder.finished.empty(); }));

    for (const auto& file : files)
        EXPECT_TRUE(metItsGroup[file]) << file;
    EXPECT_EQ(mostRunning, 3);
    // The same count-down as one file at a time, and the outcomes in queue order.
    EXPECT_EQ(recorder.queuedCounts(), (std::vector<int>{6, 5, 4, 3, 2, 1, 0}));
    EXPECT_EQ(recorder.finished, (std::vector<FinishedReport>{{6, 5, 1, 1.0}}));
    std::vector<Outcome> expected;
    for (const auto& file : files)
        expected.emplace_back("file://" + file, file == files[1] ? TShredOutcome::Failed : TShredOutcome::Shredded);
    EXPECT_EQ(Outcomes(controller.GetQueueStatusEntries()), expected);
}

TEST_F(ShredderControllerThreadedTest, SmallFilesShreddedSideBySideLeaveNoMarkerOnTheDevice)
{
    testsupport::LoopImage image(dir.path(), 16);
    if (!image.Mounted())
        GTEST_SKIP() << image.Reason();
    std::vector<std::string> files;
    std::vector<std::string> markers;
    for (int i = 0; i < 20; ++i) {
        const std::string marker = "side-by-side marker " + std::to_string(100 + i) + ";";
        std::string content;
        while (content.size() + marker.size() <= 4096)
            content += marker;
        files.push_back((image.MountPoint() / ("f" + std::to_string(i))).string());
        std::ofstream(files.back(), std::ios::binary) << content;
        markers.push_back(marker);
    }
    ::sync();
    TKorvex3ControllerFerrox controller(queue, ui, OnePass());
    Recorder recorder;
    controller.AddFinishedListener(FinishedOf(recorder));
    ASSERT_TRUE(controller.QueueShredderFile(files));
    ASSERT_TRUE(PumpUntil([&] { return !recorder.finished.empty(); }));
    ASSERT_EQ(recorder.finished, (std::vector<FinishedReport>{{20, 20, 0, 1.0}}));

    const std::string device = image.UnmountAndRead();
    ASSERT_FALSE(device.empty()) << image.Reason();
    for (const auto& marker : markers)
        EXPECT_EQ(device.find(marker), std::string::npos) << marker;
}

TEST_F(ShredderControllerThreadedTest, RealOverwriteStopsWithinAPassWithTheFileInPlace)
{
    const auto big = dir.writeFile("big.bin", std::string(16 * 1024 * 1024, 'S'));
    TShredFileSettings settings;
    settings.IsSolidState = [](dev_t) { return false; };
    auto worker = std::make_unique<TSecureFileShredderThread>(queue, ui, nullptr, nullptr, settings);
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

TEST_F(ShredderControllerThreadedTest, ReleasedControllerNeverRunsAPendingReport)
{
    Recorder recorder;
    {
        TKorvex3ControllerFerrox controller(queue, ui, OnePass());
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
    controller.RemoveFinishedListener({&c, &Recorder::OnFinishedElsewhere});

    const auto runBatch = [&] {
        calls.clear();
        const auto before = a.finished.size() + c.finished.size();
        EXPECT_TRUE(controller.QueueShredderFile({dir.file("missing")}));
        return PumpUntil([&] { return a.finished.size() + c.finished.size() > before; });
    };
    ASSERT_TRUE(runBatch());
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "a", "c"}));

    controller.RemoveFinishedListener(FinishedOf(a)); // the first a goes, c takes its place
    ASSERT_TRUE(runBatch());
    EXPECT_EQ(calls, (std::vector<std::string>{"c", "a"}));
}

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

TEST_F(ShredderControllerThreadedTest, FailedFileKeepsItsReasonBesideTheUnchangedStatusLine)
{
    const auto file = dir.writeFile("stubborn.txt", "secret");
    TKorvex3ControllerFerrox controller(queue, ui, FailingOverwrite(4));
    Recorder recorder;
    controller.AddFinishedListener(FinishedOf(recorder));
    ASSERT_TRUE(controller.QueueShredderFile({file}));
    ASSERT_TRUE(PumpUntil([&] { return !recorder.finished.empty(); }));

    EXPECT_EQ(controller.GetQueueStatusEntries(),
              (std::vector<TShredStatusEntry>{{"file://" + file, TShredOutcome::Failed, "write: Input/output error"}}));
    EXPECT_EQ(controller.GetQueueFileCount("unused"), "file://" + file + "=2\n");
    EXPECT_EQ(recorder.finished, (std::vector<FinishedReport>{{1, 0, 1, 1.0}}));
    EXPECT_DOUBLE_EQ(controller.GetSuccessRate(), 0.0);
}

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
    EXPECT_EQ(Outcomes(queue->GetStatusEntries()), Entries({{"file://" + file, 1}}));
}
