/*
 * Checks the shredder from its smallest parts up: how a queued string splits into scheme and text,
 * which schemes take item handlers, how one file's overwrite result becomes an outcome and reason,
 * and how the controller and its worker thread run batches, stops, groups of small files, progress
 * fractions and listener lists. Worker reports reach listeners only when the test thread pumps the
 * shared UI dispatcher, so each threaded case queues items and then calls PumpUntil until a
 * Recorder holds the finished report. Most cases replace the real overwrite through
 * TShredFileSettings.Overwrite, either with a stub returning a chosen TShredResult or with a
 * wrapper that counts or times calls to the real routine. LoggedFromNow sends the event log to
 * memory and remembers where the text log ended, so a case reads only what its own run wrote.
 * Cases that drive a TSecureFileShredderThread directly add strings to the queue, wake it, and end
 * with Shutdown before reading status entries and dropped items.
 */
#include "engine/shredder/ShredderController.h"
#include "engine/shredder/FileGroups.h"
#include "engine/shredder/ShredderTally.h"
#include "engine/templates/FileTemplate.h"
#include "foundation/logging/LogFile.h"
#include "foundation/logging/SystemEventLog.h"
#include "foundation/settings/UserSettings.h"
#include "platform/EventLog.h"
#include "platform/PosixFile.h"
#include "platform/Registry.h"
#include "foundation/NameText.h"
#include "support/LoopImage.h"
#include "support/OtherUser.h"
#include "support/TempDir.h"
#include "support/TestSeed.h"

#include "tests/engine/shredder/OwnFiguresStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <map>
#include <cerrno>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::TempDir;

namespace {

// The arguments of one progress report, kept in arrival order so a case can check the whole
// count-down rather than only the last state.
struct ProgressReport {
    int total, queued, shredded, failed;
    double fraction;
};
// The defaulted equality compares every field, fraction included, so a vector of reports can be
// checked in one EXPECT_EQ against a literal such as {{3, 3, 0, 1.0}}.
struct FinishedReport {
    int total, shredded, failed;
    double fraction;
    bool operator==(const FinishedReport&) const = default;
};

// A listener object as a form would be: reports arrive through its methods.
class Recorder {
public:
    // NAME and CALLS let several recorders write into one shared vector, so a case can check the
    // order in which the controller called its listeners; with CALLS null, nothing is written
    // there.
    explicit Recorder(std::string name = {}, std::vector<std::string>* calls = nullptr)
        : name_(std::move(name)), calls_(calls)
    {
    }
    // Stores the report first and then runs the hook, so a hook that stops the worker sees this
    // report already recorded; the queued count is passed so a hook can act at one exact point of
    // the count-down.
    void OnProgress(int total, int queued, int shredded, int failed, double fraction)
    {
        progress.push_back({total, queued, shredded, failed, fraction});
        if (calls_ != nullptr)
            calls_->push_back(name_);
        if (onProgress)
            onProgress(queued);
    }
    // The hook runs from inside the controller's own report, which lets a case add or remove
    // listeners while a report is being delivered.
    void OnFinished(int total, int shredded, int failed, double fraction)
    {
        finished.push_back({total, shredded, failed, fraction});
        if (calls_ != nullptr)
            calls_->push_back(name_);
        if (onFinished)
            onFinished();
    }
    // Has the same signature as OnFinished but is a different member, so removing {object, this
    // method} matches no listener added through FinishedOf: removal compares the method as well as
    // the object.
    void OnFinishedElsewhere(int, int, int, double) {}

    // Only the queued column, e.g. {3, 2, 1, 0} for a batch of three handled one after another.
    std::vector<int> queuedCounts() const
    {
        std::vector<int> counts;
        for (const auto& report : progress)
            counts.push_back(report.queued);
        return counts;
    }

    std::vector<ProgressReport> progress;
    std::vector<FinishedReport> finished;
    // Empty unless a case sets it; OnProgress checks it before calling, so recorders without a
    // hook just record.
    std::function<void(int queued)> onProgress;
    std::function<void()> onFinished;

private:
    std::string name_;
    // Not owned: the vector must outlive every report this recorder can still receive.
    std::vector<std::string>* calls_;
};

// Pairs the object with its member, which is the form the controller takes for a listener and
// compares on removal.
TOnFerroxProgressEvent ProgressOf(Recorder& r) { return {&r, &Recorder::OnProgress}; }
TOnFerroxFinishedEvent FinishedOf(Recorder& r) { return {&r, &Recorder::OnFinished}; }

// Installs a handler for the length of a test.
class ScopedItemHandler {
public:
    // EXPECT_TRUE makes a scheme that refuses handlers fail the case at once instead of leaving
    // items to fail later as "no handler".
    ScopedItemHandler(std::string scheme, TShredderItemHandler handler) : scheme_(std::move(scheme))
    {
        EXPECT_TRUE(SetShredderItemHandler(scheme_, std::move(handler)));
    }
    // Installing an empty handler removes it again, so the next case starts with no handler for
    // this scheme.
    ~ScopedItemHandler() { SetShredderItemHandler(scheme_, {}); }

private:
    // Kept so the destructor clears the same scheme it installed.
    std::string scheme_;
};

// An overwrite step that fails with REASON and leaves the file as it is.
TShredFileSettings FailingOverwrite(int reason)
{
    // Only Overwrite is replaced; every other setting keeps its default.
    TShredFileSettings settings;
    // Pass count, path and options are all ignored and nothing is opened, so the file keeps its
    // bytes; Ok stays at its default, and the failure text is what later shows as the status
    // reason, as the stubborn-file case checks.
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
    // The device number is ignored, so every file counts as solid-state whatever disk it is really
    // on.
    settings.IsSolidState = [](dev_t) { return true; };
    return settings;
}

using Outcome = std::pair<std::string, TShredOutcome>;

// Item and outcome of each status entry (reasons are checked where they matter).
std::vector<Outcome> Outcomes(const std::vector<TShredStatusEntry>& entries)
{
    // Drops the reason so comparisons do not depend on its wording; cases that care read
    // entry.reason themselves.
    std::vector<Outcome> outcomes;
    for (const auto& entry : entries)
        outcomes.emplace_back(entry.item, entry.status);
    return outcomes;
}

// 1 for shredded, 2 for failed, as the status text writes them.
std::vector<Outcome> Entries(std::initializer_list<std::pair<std::string, int>> lines)
{
    std::vector<Outcome> outcomes;
    // Any value other than 1 becomes Failed, so 2 and every other number mean the same here.
    for (const auto& [item, status] : lines)
        outcomes.emplace_back(item, status == 1 ? TShredOutcome::Shredded : TShredOutcome::Failed);
    return outcomes;
}

// Used to watch a real overwrite start: its first pass replaces the leading byte of a file filled
// with 'S'.
char FirstByte(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    char c = 0;
    in.get(c);
    return c;
}

// lstat does not follow a final link, so a symbolic link counts as existing even when its target
// is gone, and a removed link reads as gone even though its target stays.
bool Exists(const std::string& path)
{
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

const std::string kPartly = "stopped while being overwritten: partly overwritten, not removed";

// Whether TEXT holds LINE as the end of one of its lines.
bool HoldsLine(const std::string& text, const std::string& line)
{
    // Each occurrence is tried in turn, and one counts only when it ends the text or is followed
    // by CR or LF, so "x: y" matches in "x: y\r\nz" but not in "x: yz". The start of the line is
    // not checked, so a timestamp before LINE does not matter.
    for (auto at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) {
        const auto end = at + line.size();
        if (end == text.size() || text[end] == '\n' || text[end] == '\r')
            return true;
    }
    return false;
}

// How often PART is found in TEXT.
std::size_t CountOf(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    // The search moves on by one character, not by PART's length, so overlapping finds count: "aa"
    // is found twice in "aaa".
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// What the logger writes from now on: the new part of the text log file, and the event log's
// records (kept in memory meanwhile).
class LoggedFromNow {
public:
    // From here on the logger's event records go to an in-memory log that Events() can read.
    LoggedFromNow() : events_(platform::MakeMemoryEventLog())
    {
        platform::SetEventLogForTesting(events_);
        std::error_code error;
        const auto size = fs::file_size(Korvex3Logger().LogFile(), error);
        // A missing log file counts as size 0, so all of its later text is returned.
        logFileStart_ = error ? 0 : static_cast<std::size_t>(size);
    }
    // Restores the default event log; copying is deleted because a copy's destructor would reset
    // it while the original still relied on it.
    ~LoggedFromNow() { platform::SetEventLogForTesting(nullptr); }
    LoggedFromNow(const LoggedFromNow&) = delete;
    LoggedFromNow& operator=(const LoggedFromNow&) = delete;

    std::string LogFile() const
    {
        const std::string text = testsupport::readFile(Korvex3Logger().LogFile());
        // If the file has not grown past the remembered size, nothing new is returned.
        return text.size() > logFileStart_ ? text.substr(logFileStart_) : std::string();
    }
    // The first text of every event, each followed by a line break.
    std::string Events() const
    {
        std::string text;
        // A record with no strings still adds an empty line, so the count of lines equals the
        // count of records.
        for (const auto& record : events_->records(EventLogNameOfSource("Korvex 3")))
            text += (record.strings.empty() ? std::string() : record.strings.front()) + "\n";
        return text;
    }
    // Whether both the log file and the event log end a line with LINE.
    bool BothHold(const std::string& line) const { return HoldsLine(LogFile(), line) && HoldsLine(Events(), line); }

private:
    std::shared_ptr<platform::IEventLog> events_;
    std::size_t logFileStart_ = 0;
};

class ShredderControllerThreadedTest : public ::testing::Test {
protected:
    // Plays the UI thread until CONDITION holds; false after ten seconds.
    bool PumpUntil(const std::function<bool()>& condition)
    {
        // A condition that is never met returns false after about ten seconds instead of hanging
        // the run.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            // Posted reports run only while this thread pumps the dispatcher, so waiting without
            // pumping would never see a finished report.
            ui->pumpOne(10ms);
        }
        return true;
    }

    // A fresh temporary folder for each case, removed with the fixture.
    TempDir dir;
    // Shared with every controller and worker the case builds, so PumpUntil runs their reports.
    std::shared_ptr<TPumpedUiDispatcher> ui = std::make_shared<TPumpedUiDispatcher>();
    // New for each case; within one case it keeps the status entries of every earlier run, which
    // is why the random-stop case notes the size before each round.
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
        // The item is compared field by field, and the input is streamed with each failure, so a
        // broken row names itself.
        const auto item = ParseShredderWorkItem(c.item);
        EXPECT_EQ(item.Scheme, c.expected.Scheme) << c.item;
        EXPECT_EQ(item.Text, c.expected.Text) << c.item;
        EXPECT_EQ(item.StatusItem, c.expected.StatusItem) << c.item;
    }
}

// Only lowercase "sqlite3table" and the registry scheme accept handlers; eventlog, file, the
// uppercase spelling, unknown and empty schemes are refused even though the handler is valid.
TEST(ShredderWorkItemTest, OnlyTheTableAndRegistrySchemesTakeHandlers)
{
    const auto handler = [](const std::string&) { return true; };
    for (const char* scheme : {"eventlog", "file", "SQLITE3TABLE", "ftp", ""})
        EXPECT_FALSE(SetShredderItemHandler(scheme, handler)) << scheme;
    EXPECT_TRUE(SetShredderItemHandler("sqlite3table", handler));
    // An empty handler is accepted, and it is how ScopedItemHandler uninstalls one.
    EXPECT_TRUE(SetShredderItemHandler("sqlite3table", {}));
}

// Each row feeds one TShredResult through the stub and checks how ShredFileItem turns it into an
// outcome: removed with every pass done is Shredded even when Ok is false, and a stop with nothing
// written is Interrupted. A stop after writes replaces the reason with the partly-overwritten
// text, and a failure while a stop was requested but not acted on keeps its own reason.
TEST(ShredFileItemTest, OutcomeFollowsWhatTheOverwriteReachedAndKeepsItsReason)
{
    struct Case {
        const char* name;
        bool ok, passesDone, removed, stop, stopped, written;
        TShredOutcome outcome;
        std::string reason;
    };
    const std::string partly = "stopped while being overwritten: partly overwritten, not removed";
    const Case cases[] = {
        {"every step worked", true, true, true, false, false, true, TShredOutcome::Shredded, ""},
        {"no random name, removed under its own name", false, true, true, false, false, true,
         TShredOutcome::Shredded, ""},
        {"final delete failed", false, true, false, false, false, true, TShredOutcome::Failed, "the reason"},
        {"removed, not every pass done", false, false, true, false, false, false,
         TShredOutcome::Failed, "the reason"},
        {"left in place (hard links)", false, false, false, false, false, false, TShredOutcome::Failed,
         "the reason"},
        {"stopped before any write", false, false, false, true, true, false, TShredOutcome::Interrupted,
         "the reason"},
        {"stopped after a write", false, false, false, true, true, true, TShredOutcome::Failed, partly},
        {"failed on its own while a stop came", false, false, false, true, false, true, TShredOutcome::Failed,
         "the reason"},
    };
    // The whole table runs with the walk flag off and on: for a plain path with no links, neither
    // the outcome nor the options checked below depend on it.
    for (const bool fromWalk : {false, true}) {
        for (const auto& c : cases) {
            std::stop_source stop;
            TShredFileSettings settings;
            settings.IsSolidState = [](dev_t) { return true; };
            settings.Overwrite = [&](int passes, const std::string& path, const TShredOptions& options) {
                EXPECT_EQ(passes, kShredderFilePasses);
                EXPECT_EQ(path, "/d/x.txt");
                // A chosen path's folders were resolved by the link rule: none may be a link now.
                EXPECT_TRUE(options.NoLinksOnPath);
                EXPECT_TRUE(options.RemoveWhenRenameFails);
                EXPECT_TRUE(options.IsSolidState && options.IsSolidState(0));
                // Requesting the stop from inside the overwrite is like a stop arriving while the
                // file is being written; the next line checks that the options see the token.
                if (c.stop)
                    stop.request_stop();
                EXPECT_EQ(options.StopRequested(), c.stop);
                TShredResult result;
                result.Ok = c.ok;
                result.PassesDone = c.passesDone;
                result.Removed = c.removed;
                result.Stopped = c.stopped;
                result.Written = c.written;
                result.FailureText = c.ok ? "" : "the reason";
                return result;
            };
            // The routine is given the token of the stop source the stub controls.
            const TShredItemResult result = ShredFileItem("/d/x.txt", fromWalk, settings, stop.get_token());
            EXPECT_EQ(result.Outcome, c.outcome) << c.name;
            EXPECT_EQ(result.Reason, c.reason) << c.name;
            // PartlyOverwritten is set in exactly the rows whose reason is the partly-overwritten
            // text, and in no other row.
            EXPECT_EQ(result.PartlyOverwritten, c.reason == partly) << c.name;
        }
    }
}

// A file, or the folder it was in, gone before the worker reaches it was not destroyed by us: the
// item fails, and says so plainly. Any other file the routine cannot find keeps its own reason.
TEST(ShredFileItemTest, AFileGoneBeforeTheWorkerFailsAsNotFound)
{
    // The folder is renamed after the file is written, so the file still exists but its path no
    // longer leads to it.
    testsupport::TempDir dir;
    std::filesystem::create_directory(dir.file("folder"));
    dir.writeFile("folder/moved.txt", "data");
    std::filesystem::rename(dir.file("folder"), dir.file("moved-folder"));
    // A FIFO exists at its path but is not a regular file, so it shows the reason kept for files
    // that are found but cannot be shredded.
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    TShredFileSettings settings;
    settings.IsSolidState = [](dev_t) { return true; };
    for (const std::string& gone : {dir.file("folder/moved.txt"), dir.file("never-there.txt")}) {
        const TShredItemResult result = ShredFileItem(gone, false, settings, {});
        EXPECT_EQ(result.Outcome, TShredOutcome::Failed) << gone;
        // Both the missing file and the missing folder give ItemNotFoundText, the text kept for
        // items gone before the worker reached them.
        EXPECT_EQ(result.Reason, ItemNotFoundText()) << gone;
    }
    const TShredItemResult fifo = ShredFileItem(dir.file("fifo"), false, settings, {});
    EXPECT_EQ(fifo.Outcome, TShredOutcome::Failed);
    EXPECT_EQ(fifo.Reason, "find: not a regular file");
    // The renamed copy must still hold its data: a failed lookup never reaches the file under its
    // new name.
    EXPECT_EQ(testsupport::readFile(dir.file("moved-folder/moved.txt")), "data");
}

// A chosen path through a link in a shared folder: another user's link, or any link in a folder
// others may change, could lead into the user's documents, and is refused before anything is opened.
TEST(ShredFileItemTest, AChosenPathIsFollowedOnlyThroughTheUsersOwnLinks)
{
    // uid_t(-1) is used only as a marker for "no chown": the link or files keep the owner this
    // process gives them.
    constexpr uid_t kThisProcess = static_cast<uid_t>(-1);
    struct Case {
        const char* name;
        fs::perms sharedMode; // of the folder holding the link
        uid_t linkOwner;      // kThisProcess: the link is the worker's own
        uid_t worker;         // kThisProcess: the worker is this process
        const char* refusal;  // after the link's name; empty when the file is shredded
    };
    // All permissions plus the sticky bit, like a shared temporary folder where only owners may
    // remove their own entries.
    const fs::perms sticky = fs::perms::all | fs::perms::sticky_bit;
    const char* const linkOfOther = " is a link owned by another user: not followed";
    // Rows pair the shared folder's mode with who owns the link and who runs the worker; a
    // non-empty refusal is the text that must follow PrintableName(link).
    const Case cases[] = {
        {"another user's link in a sticky folder", sticky, testsupport::kThirdUser, kThisProcess, linkOfOther},
        {"own link in a folder open to all", fs::perms::all, kThisProcess, kThisProcess,
         " is a link in a folder that other users may change: not followed"},
        {"own link in a sticky folder", sticky, kThisProcess, kThisProcess, ""},
        {"an ordinary user and another user's link", sticky, testsupport::kThirdUser, testsupport::kOtherUser,
         linkOfOther},
        {"an ordinary user and its own link", sticky, testsupport::kOtherUser, testsupport::kOtherUser, ""},
    };
    // Changing owners with chown and running as other users needs root, so without it the case is
    // skipped.
    if (geteuid() != 0)
        GTEST_SKIP() << "links and workers of other users need root";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        // Other users must be able to pass through the temporary folder to reach home and shared
        // when the worker runs as them.
        fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
        const std::string victim = dir.writeFile("home/docs/victim.txt", "keep me");
        fs::create_directory(dir.path() / "shared");
        fs::permissions(dir.path() / "shared", c.sharedMode);
        const std::string link = dir.file("shared/link");
        // The link leads from the shared folder into home/docs, where the file to protect is.
        fs::create_directory_symlink(dir.path() / "home/docs", link);
        if (c.worker != kThisProcess) {
            for (const char* mine : {"home", "home/docs", "home/docs/victim.txt"}) {
                // The worker must own the files it is asked to shred, so a refusal can only come
                // from the link rule and not from permissions.
                ASSERT_EQ(::chown(dir.file(mine).c_str(), c.worker, c.worker), 0) << mine;
            }
        }
        if (c.linkOwner != kThisProcess) {
            // lchown changes the owner of the link itself, not of the folder it points to.
            ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);
        }
        TShredFileSettings settings;
        settings.IsSolidState = [](dev_t) { return true; };
        const auto shred = [&] {
            const TShredItemResult result = ShredFileItem(link + "/victim.txt", false, settings, {});
            // Outcome and reason are packed into one string so the answer can come back from a
            // process run as another user.
            return std::to_string(static_cast<int>(result.Outcome)) + "|" + result.Reason;
        };
        const std::optional<std::string> answer =
            c.worker == kThisProcess ? std::optional<std::string>(shred()) : testsupport::RunAsUser(c.worker, shred);
        ASSERT_TRUE(answer.has_value()) << "the worker's process did not finish";
        if (std::string(c.refusal).empty()) {
            EXPECT_EQ(*answer, std::to_string(static_cast<int>(TShredOutcome::Shredded)) + "|");
            // An allowed link lets the file through it be shredded, so the file must be gone.
            EXPECT_FALSE(Exists(victim));
        } else {
            EXPECT_EQ(*answer,
                      std::to_string(static_cast<int>(TShredOutcome::Failed)) + "|" + PrintableName(link) + c.refusal);
            // A refusal must come before anything is opened: the file keeps its text.
            EXPECT_EQ(testsupport::readFile(victim), "keep me");
        }
    }
}

// A name longer than the system takes in one call (a file deep below a long current folder,
// handed over from a second start) is shredded all the same.
TEST(ShredFileItemTest, ANameLongerThanTheSystemTakesInOneCallIsShredded)
{
    testsupport::TempDir dir;
    // Seventeen steps of 250 characters plus their slashes make 17 × 251 = 4267 characters, over
    // the 4096 the next assert checks, even before the temporary folder's own path.
    const std::string step(250, 'n');
    platform::UniqueFd folder(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::string path = dir.path().string();
    std::vector<platform::UniqueFd> folders;
    for (int i = 0; i < 17; ++i, path += "/" + step) {
        // Each folder is made and opened relative to its parent's handle, because the full path is
        // soon too long to pass in one call.
        ASSERT_EQ(::mkdirat(folder.get(), step.c_str(), 0700), 0);
        // Every handle is kept so the folders can be removed afterwards in the same relative way.
        folders.push_back(std::move(folder));
        folder = platform::UniqueFd(::openat(folders.back().get(), step.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    path += "/file";
    ASSERT_GT(path.size(), 4096u);
    // The file is also created through the deepest folder's handle, for the same length reason.
    const platform::UniqueFd file(::openat(folder.get(), "file", O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_TRUE(platform::WriteAll(file.get(), "data"));
    TShredFileSettings settings;
    settings.IsSolidState = [](dev_t) { return true; };
    // ShredFileItem is given the whole long path, which no single system call accepts.
    const TShredItemResult result = ShredFileItem(path, false, settings, {});
    EXPECT_EQ(result.Outcome, TShredOutcome::Shredded) << result.Reason;
    struct stat info {};
    // The check goes through the deepest folder's handle: a lookup by the full path would fail on
    // its length, not because the file is gone.
    EXPECT_NE(::fstatat(folder.get(), "file", &info, AT_SYMLINK_NOFOLLOW), 0);
    EXPECT_EQ(errno, ENOENT);
    // The folders go from the deepest up, through their handles.
    for (std::size_t i = folders.size(); i-- > 0;)
        EXPECT_EQ(::unlinkat(folders[i].get(), step.c_str(), AT_REMOVEDIR), 0);
}

TEST_F(ShredderControllerThreadedTest, BatchOfThreeCountsDownThenFinishesOnce)
{
    // The three names include one with '=' and an empty file, so the status text must still
    // round-trip such a name, and a zero-byte file must still count as shredded.
    const std::vector<std::string> files{dir.writeFile("a.txt", std::string(5000, 'a')),
                                         dir.writeFile("a=b.txt", "with equals"), dir.writeFile("c.txt", "")};
    TKorvex3ControllerFerrox controller(queue, ui, OnePass());
    Recorder recorder;
    controller.AddProgressListener(ProgressOf(recorder));
    controller.AddFinishedListener(FinishedOf(recorder));

    ASSERT_TRUE(controller.QueueShredderFile(files));
    // Right after queuing and before any pumping, the fraction is still 0.
    EXPECT_DOUBLE_EQ(controller.GetProgress(), 0.0);
    ASSERT_TRUE(PumpUntil([&] { return !recorder.finished.empty(); }));

    // One report before the first file and one after each file: queued 3, 2, 1, 0, with fractions
    // 0, 1/3, 2/3 and 1 checked next.
    EXPECT_EQ(recorder.queuedCounts(), (std::vector<int>{3, 2, 1, 0}));
    const double fractions[] = {0.0, 1.0 / 3, 2.0 / 3, 1.0};
    for (std::size_t i = 0; i < recorder.progress.size(); ++i) {
        EXPECT_EQ(recorder.progress[i].total, 3);
        EXPECT_DOUBLE_EQ(recorder.progress[i].fraction, fractions[i]);
    }
    // The finished report comes exactly once, after the last progress report.
    EXPECT_EQ(recorder.finished, (std::vector<FinishedReport>{{3, 3, 0, 1.0}}));
    for (const auto& file : files)
        EXPECT_FALSE(Exists(file)) << file;

    const auto expected =
        Entries({{"file://" + files[0], 1}, {"file://" + files[1], 1}, {"file://" + files[2], 1}});
    EXPECT_EQ(Outcomes(controller.GetQueueStatusEntries()), expected);
    // GetQueueFileCount returns the status text, and parsing it must give the same items and
    // outcomes as the entries themselves.
    EXPECT_EQ(Outcomes(ParseShredStatusText(controller.GetQueueFileCount("unused"))), expected);
    EXPECT_DOUBLE_EQ(controller.GetProgress(), 1.0);
    // Every file shredded, so the success rate is 1.0.
    EXPECT_DOUBLE_EQ(controller.GetSuccessRate(), 1.0);
    EXPECT_EQ(controller.GetProcessedCount(), 3);
}

TEST_F(ShredderControllerThreadedTest, SchemesMatchExactlyAndOnlyInstalledHandlersAreCalled)
{
    std::vector<std::string> tableCalls;
    std::vector<std::string> registryCalls;
    // Installed for the length of the case; the item "throw" makes the handler throw, to check
    // that an exception becomes the item's reason.
    ScopedItemHandler table("sqlite3table", [&](const std::string& text) {
        tableCalls.push_back(text);
        if (text == "throw")
            throw std::runtime_error("database is locked");
        return true;
    });
    // Returns a full TShredItemResult instead of a bool, so its own outcome and reason should
    // reach the status list unchanged.
    ScopedItemHandler registry("regdeletevalue", [&](const std::string& text) {
        registryCalls.push_back(text);
        return TShredItemResult(TShredOutcome::Failed, "delete value: Access denied");
    });
    const std::string noHandler = "no handler for this kind of item";
    // Uppercase spellings, schemes without handlers and unknown schemes all fail with the same "no
    // handler" text, and their handlers are never called. A thrown exception becomes "error: "
    // plus its message.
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
    // Seven items: one shredded by a handler that returned true and six failed, fraction 1.0 since
    // every item was handled.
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
    // Holds "://" after a rooted path, which per the parsing table stays a file and is not split
    // at the mark.
    const std::string colonPath = dir.path().string() + "/x://y";

    TKorvex3ControllerFerrox controller(queue, ui, OnePass());
    Recorder recorder;
    controller.AddFinishedListener(FinishedOf(recorder));
    ASSERT_TRUE(controller.QueueShredderFile({folder, link, colonPath}));
    ASSERT_TRUE(PumpUntil([&] { return !recorder.finished.empty(); }));

    EXPECT_EQ(Outcomes(controller.GetQueueStatusEntries()),
              Entries({{"file://" + folder, 2}, {"file://" + link, 1}, {"file://" + colonPath, 1}}));
    // The link counts as done, and says what was done instead of overwriting.
    EXPECT_EQ(controller.GetQueueStatusEntries().at(1).reason, "symbolic link: removed, its target left alone");
    EXPECT_FALSE(Exists(link));
    // A folder is refused as an item: it stays, and so does the file inside it.
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(testsupport::readFile(inner), "inner");
    EXPECT_EQ(testsupport::readFile(target), "target");
    // The file reached through the "://" path really was shredded.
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
    TFerroxItemList listedItems;
    ListFolderFiles(dir.file("cache"), "*.*", true, listedItems);
    std::vector<std::string> items = listedItems.ToVector();
    ASSERT_EQ(items, std::vector<std::string>{"file://" + listed});
    // The listed folder is moved away and replaced by a link to the other folder, after the
    // listing but before the shred.
    fs::rename(dir.path() / "cache" / "sub", dir.path() / "cache" / "sub.old");
    fs::create_directory_symlink(dir.path() / "victims", dir.path() / "cache" / "sub");
    // Added without a scheme, this is a path the user chose, which may pass through a link the
    // user named.
    items.push_back(dir.file("linked/dropped.txt"));

    TKorvex3ControllerFerrox controller(queue, ui, OnePass());
    Recorder recorder;
    controller.AddFinishedListener(FinishedOf(recorder));
    ASSERT_TRUE(controller.QueueShredderFile(items));
    ASSERT_TRUE(PumpUntil([&] { return !recorder.finished.empty(); }));

    const auto entries = controller.GetQueueStatusEntries();
    EXPECT_EQ(Outcomes(entries), Entries({{"file://" + listed, 2}, {"file://" + dir.file("linked/dropped.txt"), 1}}));
    ASSERT_EQ(entries.size(), 2u);
    // The walk item fails with a reason that begins with "folder: ", and the file behind the
    // swapped-in link keeps its text.
    EXPECT_EQ(entries[0].reason.rfind("folder: ", 0), 0u) << entries[0].reason;
    EXPECT_EQ(testsupport::readFile(victim), "keep me");
    // The walk never touched its real file either: it is still in the renamed folder.
    EXPECT_EQ(testsupport::readFile(dir.file("cache/sub.old/item.dat")), "cache entry");
    // The chosen path through the link was followed, and its file shredded.
    EXPECT_FALSE(Exists(dropped));
}

TEST_F(ShredderControllerThreadedTest, EmptyQueueCallSucceedsWithoutCountingOrReporting)
{
    TKorvex3ControllerFerrox controller(queue, ui, OnePass());
    Recorder recorder;
    controller.AddProgressListener(ProgressOf(recorder));
    controller.AddFinishedListener(FinishedOf(recorder));
    // Queuing nothing still returns true, sends no report, and leaves the fraction at 1.0.
    ASSERT_TRUE(controller.QueueShredderFile({}));
    EXPECT_DOUBLE_EQ(controller.GetProgress(), 1.0);

    const auto file = dir.writeFile("one.txt", "1");
    ASSERT_TRUE(controller.QueueShredderFile({file}));
    ASSERT_TRUE(PumpUntil([&] { return !recorder.finished.empty(); }));
    ASSERT_FALSE(recorder.progress.empty());
    // The next batch's total is 1: the empty call added nothing to the counts.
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
    // Stops the worker from inside the report sent after the first file (queued 3), so the stop
    // falls cleanly between files.
    recorder.onProgress = [&](int queued) {
        if (queued == 3)
            controller.TerminateWorker();
    };
    controller.AddProgressListener(ProgressOf(recorder));
    controller.AddFinishedListener(FinishedOf(recorder));
    ASSERT_TRUE(controller.QueueShredderFile(files));
    ASSERT_TRUE(PumpUntil([&] { return !recorder.finished.empty(); }));

    // After the stop, one closing report reads queued 0, skipping 2 and 1, so the count-down ends
    // at once.
    EXPECT_EQ(recorder.queuedCounts(), (std::vector<int>{4, 3, 0}));
    // One of four shredded, none failed, fraction 1/4 = 0.25: unprocessed files count neither as
    // done nor as failed.
    EXPECT_EQ(recorder.finished, (std::vector<FinishedReport>{{4, 1, 0, 0.25}}));
    EXPECT_FALSE(Exists(files[0]));
    for (std::size_t i = 1; i < files.size(); ++i)
        EXPECT_EQ(testsupport::readFile(files[i]), fs::path(files[i]).filename().string() + padding);
    EXPECT_EQ(Outcomes(controller.GetQueueStatusEntries()), Entries({{"file://" + files[0], 1}}));
}

// A name that holds a line break and a log line of its own, and a byte that is not UTF-8, is
// logged escaped on its one line; the status list keeps its bytes.
TEST_F(ShredderControllerThreadedTest, ANameCannotWriteALineIntoTheLogs)
{
    // Built to look like a log line, so a raw line break in the name would forge a separate log
    // entry.
    const std::string forged = "[26-12-14 23:59:59] [!] Shredder worker stopped";
    // The name holds a line break before that text and ends in the byte 0xE9, which is not valid
    // UTF-8 on its own.
    const auto victim = dir.writeFile("report.txt\n" + forged + "\xE9", "victim");
    TShredFileSettings settings;
    // Stopped after writing, so the item is logged as partly overwritten, the one case where its
    // name reaches both logs.
    settings.Overwrite = [](int, const std::string&, const TShredOptions&) {
        TShredResult result;
        result.ErrorCode = 3;
        result.Stopped = true;
        result.Written = true;
        return result;
    };
    const LoggedFromNow logged;
    // Run without the controller: the two report callbacks do nothing, and the queue and
    // dispatcher are the fixture's own.
    auto worker = std::make_unique<TSecureFileShredderThread>(
        queue, ui, [](int, int, int, int) {}, [](int, int, int) {}, settings);
    queue->AddStrings({victim});
    // The worker starts taking items only after Wake.
    worker->Wake();
    ASSERT_TRUE(PumpUntil([&] { return !queue->GetStatusEntries().empty(); }));
    worker->Shutdown();

    // The status list keeps the name's raw bytes; only the logs escape them.
    EXPECT_EQ(queue->GetStatusEntries().at(0).item, "file://" + victim);
    // The line break shows as the two characters \n and the byte as \xE9, so the whole name stays
    // on one line.
    const std::string shown = dir.path().string() + "/report.txt\\n" + forged + "\\xE9";
    EXPECT_TRUE(logged.BothHold("Not shredded: " + shown + ": " + kPartly)) << logged.LogFile();
    for (const std::string& text : {logged.LogFile(), logged.Events()}) {
        // Neither a raw line break before the forged text nor the raw byte may appear in either
        // log.
        EXPECT_EQ(text.find("\n" + forged), std::string::npos) << text;
        EXPECT_EQ(text.find('\xE9'), std::string::npos) << text;
    }
}

TEST_F(ShredderControllerThreadedTest, ShutdownNamesPartlyOverwrittenFilesAndEveryDroppedItem)
{
    const auto first = dir.writeFile("first.txt", "first");
    const auto second = dir.writeFile("second.txt", "second");
    const auto late = dir.writeFile("late.txt", "late");
    // Set by the first overwrite to begin, so the case knows the worker is busy before it adds
    // more and shuts down.
    std::promise<void> started;
    auto startedSignal = started.get_future();
    std::once_flag startedOnce;
    int finishedReports = 0;
    TShredFileSettings settings;
    // The two small files run side by side: both wait for the stop.
    settings.Overwrite = [&](int, const std::string& path, const TShredOptions& options) {
        // The two small files run side by side, so the promise must be set only once.
        std::call_once(startedOnce, [&] { started.set_value(); });
        // Pass after pass until asked to stop; the bound turns a lost stop into a failure.
        for (int pass = 0; pass < 10000 && !options.StopRequested(); ++pass)
            std::this_thread::sleep_for(1ms);
        TShredResult result;
        // Stopped carries whether the stop was really seen: a stop lost in the bounded wait then
        // shows up as a wrong outcome, not a hang.
        result.ErrorCode = 3;
        result.Stopped = options.StopRequested();
        // The second file had writes in it when the stop came, the first none yet.
        result.Written = path == second;
        return result;
    };
    const LoggedFromNow logged;
    // Called before the worker starts, ahead of the run whose partly overwritten file is read back
    // afterwards.
    PartlyOverwrittenFilesSeen();
    auto worker = std::make_unique<TSecureFileShredderThread>(
        queue, ui, [](int, int, int, int) {}, [&](int, int, int) { ++finishedReports; }, settings);
    queue->AddStrings({first, second});
    worker->Wake();
    ASSERT_TRUE(PumpUntil([&] { return startedSignal.wait_for(0s) == std::future_status::ready; }));
    // Added while the first two are in hand, so it can only be dropped by the shutdown.
    queue->AddStrings({late});

    worker->Shutdown();
    // The first file was stopped before any write and counts as dropped, like the late one; both
    // are listed in queue order.
    EXPECT_EQ(worker->DroppedItems(), (std::vector<std::string>{"file://" + first, "file://" + late}));
    // Shutdown leaves no report waiting for the UI thread and sends no finished report.
    EXPECT_EQ(ui->pump(), 0);
    EXPECT_EQ(finishedReports, 0);
    EXPECT_EQ(queue->GetStatusEntries(),
              (std::vector<TShredStatusEntry>{{"file://" + second, TShredOutcome::Failed, kPartly}}));
    EXPECT_TRUE(logged.BothHold("Not shredded: " + second + ": " + kPartly)) << logged.LogFile();
    // The closing count line: three queued, none shredded or failed, one partly overwritten, and
    // two dropped, the interrupted one among them.
    EXPECT_TRUE(logged.BothHold("items queued: 3, shredded: 0, failed: 0, partly overwritten: 1, dropped unprocessed: 2"));
    // The partly overwritten item is kept so the next start can show it.
    EXPECT_EQ(PartlyOverwrittenFilesToSee(), std::vector<std::string>{"file://" + second}) << "for the next start";
    for (const auto& dropped : {first, late})
        EXPECT_TRUE(logged.BothHold("\ndropped unprocessed: " + dropped)) << logged.Events();
    // The partly overwritten file is named only as not shredded, never as dropped.
    EXPECT_EQ(logged.Events().find("dropped unprocessed: " + second), std::string::npos) << "not dropped";
    EXPECT_EQ(testsupport::readFile(first), "first");
    EXPECT_EQ(testsupport::readFile(late), "late");
}

TEST_F(ShredderControllerThreadedTest, AStopStoresItsShreddedFilesAndTheFilesItLeftPartlyOverwritten)
{
    // Stores a starting total of 5 in the user's figures for this case.
    const OwnFiguresStore figures(5);
    ASSERT_TRUE(figures.stored);
    TKorvexPravelSettingIntegerValue& total = OwnFiguresStore::Total();
    // Large files go one at a time: the first is shredded, the stop comes inside the second.
    const std::string padding(static_cast<std::size_t>(kSmallFileLimit), '.');
    // All three are kSmallFileLimit bytes, which with the larger files elsewhere is enough to go
    // one at a time here.
    const auto done = dir.writeFile("done.bin", padding);
    const auto hit = dir.writeFile("hit.bin", padding);
    const auto later = dir.writeFile("later.bin", padding);
    std::promise<void> inSecond;
    auto inSecondSignal = inSecond.get_future();
    TShredFileSettings settings;
    settings.Overwrite = [&](int, const std::string& path, const TShredOptions& options) {
        TShredResult result;
        // The first file is reported as shredded without any writing.
        if (path == done) {
            result.Ok = true;
            return result;
        }
        // Set once, on the second file; the third is never reached before the shutdown.
        inSecond.set_value();
        for (int pass = 0; pass < 10000 && !options.StopRequested(); ++pass)
            std::this_thread::sleep_for(1ms);
        result.Stopped = options.StopRequested();
        result.Written = true;
        return result;
    };
    // No report callbacks: the case reads only the stored figures and the queue.
    auto worker = std::make_unique<TSecureFileShredderThread>(queue, ui, nullptr, nullptr, settings);
    queue->AddStrings({done, hit, later});
    worker->Wake();
    ASSERT_TRUE(PumpUntil([&] { return inSecondSignal.wait_for(0s) == std::future_status::ready; }));
    worker->Shutdown();

    // 5 stored plus 1 shredded before the stop makes 6, stored although the run never finished.
    EXPECT_EQ(total.GetValue(), 6) << "the run never finished, its shredded file counts all the same";
    // One partly overwritten file at the stop; taking the number clears it.
    EXPECT_EQ(TakePartlyOverwrittenAtLastStop(), 1);
    EXPECT_EQ(TakePartlyOverwrittenAtLastStop(), 0) << "told once";

    // A run that finishes adds its own files once and leaves no note for the next start.
    const auto clean = dir.writeFile("clean.bin", "clean");
    // A new worker on the same queue with the real single-pass overwrite.
    worker = std::make_unique<TSecureFileShredderThread>(queue, ui, nullptr, nullptr, OnePass());
    queue->AddStrings({clean});
    worker->Wake();
    ASSERT_TRUE(PumpUntil([&] { return !Exists(clean); }));
    worker->Shutdown();
    // The finished run adds its one file: 6 + 1 = 7.
    EXPECT_EQ(total.GetValue(), 7);
    EXPECT_EQ(TakePartlyOverwrittenAtLastStop(), 0);
}

TEST(ShreddedTotalTest, AddsWhatIsNewHeldAtTheLargestStoredValue)
{
    // The store holds a 32-bit value, so the sum is bounded by its largest value; the addend is
    // 64-bit so a large count cannot wrap before the bound is applied.
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    const struct {
        std::int32_t stored;
        std::int64_t added;
        std::int32_t total;
    } cases[] = {
        {0, 3, 3},                 // the first run of a new user
        {40, 2, 42},
        {40, 0, 40},               // a run that shredded nothing
        {40, -2, 40},              // a counter that went back adds nothing
        {-7, 2, 2},                // a broken stored value counts as none
        {kMax - 1, 5, kMax},       // held at the largest value the store takes
        {kMax, std::numeric_limits<int>::max(), kMax},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShreddedTotalPlus(c.stored, c.added), c.total) << c.stored << " " << c.added;
}

TEST_F(ShredderControllerThreadedTest, StopAtAnyMomentLeavesNoFileUnaccountedFor)
{
    // Three groups of small files at 35 passes, stopped at random moments: before anything, within
    // the first group, and later on, when some files are gone.
    constexpr int kGroup = static_cast<int>(kFilesRunTogether);
    // 35 passes per file at a time for a whole group of files run together: the passes one group
    // needs in all.
    constexpr int kGroupPasses = kGroup * 35;
    constexpr int kFiles = 3 * kGroup;
    // 256 KiB per file, so a pass takes long enough for a stop to land inside it.
    constexpr std::size_t kFileSize = 256 << 10;
    // The seed is shown when the case fails, so a failing round can be run again.
    const testsupport::TestSeed seed;
    std::mt19937 random(seed.Value());
    // Four windows for the stop: before any pass, early in the first group, later in the first
    // group, and between one and one and a half groups' worth of passes.
    for (const auto& [fewest, most] : {std::pair{0, 0}, std::pair{1, kGroupPasses / 8},
                                       std::pair{kGroupPasses / 8, kGroupPasses * 3 / 4},
                                       std::pair{kGroupPasses, kGroupPasses * 3 / 2}}) {
        const int stopAfter = std::uniform_int_distribution<int>(fewest, most)(random);
        const auto extraWait = std::chrono::microseconds(std::uniform_int_distribution<int>(0, 5000)(random));
        SCOPED_TRACE("stopped after " + std::to_string(stopAfter) + " passes and " +
                     std::to_string(extraWait.count()) + " us");
        const TempDir round;
        std::vector<std::string> files;
        std::vector<std::string> contents;
        for (int i = 0; i < kFiles; ++i) {
            std::string content;
            // Each file's text names its index, so every file's content is different and a file
            // left as it was can be told apart.
            const std::string line = "file " + std::to_string(i) + " of the stopped run;";
            while (content.size() < kFileSize)
                content += line;
            // Trimmed to exactly kFileSize; the loop above may overshoot by part of a line.
            content.resize(kFileSize);
            files.push_back(round.writeFile("f" + std::to_string(i), content));
            contents.push_back(std::move(content));
        }
        std::atomic<int> passes{0};
        TShredFileSettings settings;
        // Not solid-state, so each file gets the full count of passes that kGroupPasses is built
        // on.
        settings.IsSolidState = [](dev_t) { return false; };
        settings.Overwrite = [&](int count, const std::string& path, const TShredOptions& options) {
            TShredOptions counted = options;
            // Counts passes across all threads of a group; the copy of the options keeps the
            // worker's own callbacks and stop token.
            counted.OnPassDone = [&](const TShredPassReport&) { passes.fetch_add(1); };
            return RunSecureDelete(count, path, counted);
        };
        auto worker = std::make_unique<TSecureFileShredderThread>(queue, ui, nullptr, nullptr, settings);
        const LoggedFromNow logged;
        // The queue keeps the earlier rounds' entries, so only entries after this index belong to
        // this round.
        const auto before = queue->GetStatusEntries().size();
        queue->AddStrings(files);
        worker->Wake();
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        // Waits until the chosen number of passes is done, bounded to 60 seconds; the extra random
        // wait then moves the stop off pass boundaries.
        while (passes.load() < stopAfter && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(200us);
        ASSERT_GE(passes.load(), stopAfter) << "the passes never came";
        std::this_thread::sleep_for(extraWait);
        worker->Shutdown();

        std::map<std::string, TShredStatusEntry> entries;
        const auto all = queue->GetStatusEntries();
        for (auto entry = all.begin() + static_cast<std::ptrdiff_t>(before); entry != all.end(); ++entry)
            entries[entry->item] = *entry;
        const auto& dropped = worker->DroppedItems();
        // Every file is either in the status list or among the dropped items, never both and never
        // neither.
        EXPECT_EQ(entries.size() + dropped.size(), static_cast<std::size_t>(kFiles));
        const std::string logFile = logged.LogFile();
        const std::string events = logged.Events();
        int shredded = 0;
        int failed = 0;
        for (int i = 0; i < kFiles; ++i) {
            const std::string& path = files[static_cast<std::size_t>(i)];
            const std::string item = "file://" + path;
            const auto entry = entries.find(item);
            const bool isDropped = std::find(dropped.begin(), dropped.end(), item) != dropped.end();
            // Three states only: gone, so it must be recorded as shredded; unchanged, so
            // unrecorded, dropped and logged once as dropped; changed, so recorded as failed with
            // the partly-overwritten reason and logged once.
            if (!Exists(files[static_cast<std::size_t>(i)])) {
                ASSERT_NE(entry, entries.end()) << item << " is gone unrecorded";
                EXPECT_EQ(entry->second.status, TShredOutcome::Shredded) << item;
                EXPECT_FALSE(isDropped) << item;
                ++shredded;
            } else if (testsupport::readFile(files[static_cast<std::size_t>(i)]) == contents[static_cast<std::size_t>(i)]) {
                EXPECT_EQ(entry, entries.end()) << item << " untouched yet recorded";
                EXPECT_TRUE(isDropped) << item << " untouched and not named as dropped";
                // The text log ends its lines with CR LF, so the name is matched as a whole line
                // exactly once there.
                EXPECT_EQ(CountOf(logFile, "\r\ndropped unprocessed: " + path + "\r\n"), 1u) << item;
                EXPECT_TRUE(HoldsLine(events, "\ndropped unprocessed: " + path)) << item;
            } else {
                ASSERT_NE(entry, entries.end()) << item << " changed and not in the status list";
                EXPECT_EQ(entry->second, (TShredStatusEntry{item, TShredOutcome::Failed, kPartly}));
                EXPECT_FALSE(isDropped) << item;
                EXPECT_EQ(CountOf(logFile, "Not shredded: " + path + ": " + kPartly + "\r\n"), 1u) << item;
                EXPECT_TRUE(HoldsLine(events, "Not shredded: " + path + ": " + kPartly)) << item;
                ++failed;
            }
        }
        EXPECT_EQ(shredded + failed + static_cast<int>(dropped.size()), kFiles);
        // Each kind really came: a group whose passes were all made is shredded; before that some
        // file is always part way; at most two groups have started.
        EXPECT_TRUE(fewest < kGroupPasses || shredded >= kGroup) << shredded;
        // In the two windows that end inside the first group, some file was always caught part
        // way.
        EXPECT_TRUE(fewest == 0 || most >= kGroupPasses || failed > 0) << failed;
        // At most two groups have started when the stop arrives, so at least one group's worth of
        // files is dropped.
        EXPECT_GE(dropped.size(), static_cast<std::size_t>(kFiles - 2 * kGroup));
        const std::string counts = "items queued: " + std::to_string(kFiles) + ", shredded: " +
                                   std::to_string(shredded) + ", failed: 0, partly overwritten: " +
                                   std::to_string(failed) + ", dropped unprocessed: " + std::to_string(dropped.size());
        // The count line is checked only when something was dropped, as in the shutdown case.
        if (!dropped.empty()) {
            EXPECT_TRUE(HoldsLine(logFile, counts) && HoldsLine(events, counts)) << counts;
        }
    }
}

TEST_F(ShredderControllerThreadedTest, SmallFilesRunSideBySideLargeOnesAloneOutcomesInQueueOrder)
{
    // Expected groups: three small files, the large one alone, two small files.
    const std::string large(static_cast<std::size_t>(kSmallFileLimit) + 1, 'L');
    const std::vector<std::string> files{dir.writeFile("s1", "1"), dir.writeFile("s2", "2"), dir.writeFile("s3", "3"),
                                         dir.writeFile("big", large), dir.writeFile("s4", "4"),
                                         dir.writeFile("s5", "5")};
    // Each file's group index and the number of files that group should hold.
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
        // The group and its size are copied into the predicate, so it reads this call's own values
        // while it waits.
        metItsGroup[path] = arrived.wait_for(held, 10s, [&, g = group, n = size] { return arrivals[g] == n; });
        --running;
        TShredResult result;
        // files[1] fails, so the finished report must show one failure among side-by-side files.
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
    // No more than three overwrites ran at once, the size of the largest group.
    EXPECT_EQ(mostRunning, 3);
    // The same count-down as one file at a time, and the outcomes in queue order.
    EXPECT_EQ(recorder.queuedCounts(), (std::vector<int>{6, 5, 4, 3, 2, 1, 0}));
    EXPECT_EQ(recorder.finished, (std::vector<FinishedReport>{{6, 5, 1, 1.0}}));
    std::vector<Outcome> expected;
    for (const auto& file : files)
        expected.emplace_back("file://" + file, file == files[1] ? TShredOutcome::Failed : TShredOutcome::Shredded);
    // Outcomes are listed in queue order, not in the order the threads finished.
    EXPECT_EQ(Outcomes(controller.GetQueueStatusEntries()), expected);
}

// An overwrite step that runs the real routine and counts its calls per path; BEFORE runs first.
TShredFileSettings CountedOnePass(std::map<std::string, int>& calls, std::mutex& lock,
                                  std::function<void(const std::string&)> before = {})
{
    TShredFileSettings settings = OnePass();
    // The count is taken under the lock because files in one group run on separate threads; BEFORE
    // and the real routine run outside it. CALLS and LOCK must outlive every controller built with
    // these settings.
    settings.Overwrite = [&calls, &lock, before](int passes, const std::string& path, const TShredOptions& options) {
        {
            std::lock_guard held(lock);
            ++calls[path];
        }
        if (before)
            before(path);
        // After the count and hook, the real routine does the overwrite with the pass count and
        // options it was given.
        return RunSecureDelete(passes, path, options);
    };
    return settings;
}

TEST_F(ShredderControllerThreadedTest, SpellingsOfOneFileAreOverwrittenOnceAndShareItsOutcome)
{
    // All small, so all in one group: run side by side, the second spelling used to fail as
    // "changed by another process" (our own other thread).
    const std::string root = dir.path().string();
    const auto a = dir.writeFile("a.txt", "one file");
    const auto h = dir.writeFile("h.txt", "shares its data");
    // h.txt gets a second name, so its overwrite stops with the hard-link reason and its data
    // stays.
    fs::create_hard_link(h, dir.path() / "h2.txt");
    fs::create_directory(dir.path() / "sub");
    const std::vector<std::string> items{a,        root + "/./a.txt", h, root + "//a.txt",
                                         root + "/./h.txt", root + "/sub/../a.txt"};
    std::map<std::string, int> calls;
    std::mutex lock;
    TKorvex3ControllerFerrox controller(queue, ui, CountedOnePass(calls, lock));
    Recorder recorder;
    controller.AddFinishedListener(FinishedOf(recorder));
    ASSERT_TRUE(controller.QueueShredderFile(items));
    ASSERT_TRUE(PumpUntil([&] { return !recorder.finished.empty(); }));

    const std::string hardLinks = "hard links: 1 other name shares the data";
    const std::string sameAsA = "same file as file://" + a;
    // Later spellings take the first one's outcome, with a "same file as" reason; the second h
    // spelling adds the first one's failure reason after that.
    EXPECT_EQ(controller.GetQueueStatusEntries(),
              (std::vector<TShredStatusEntry>{
                  {"file://" + a, TShredOutcome::Shredded, ""},
                  {"file://" + items[1], TShredOutcome::Shredded, sameAsA},
                  {"file://" + h, TShredOutcome::Failed, hardLinks},
                  {"file://" + items[3], TShredOutcome::Shredded, sameAsA},
                  {"file://" + items[4], TShredOutcome::Failed, "same file as file://" + h + ": " + hardLinks},
                  {"file://" + items[5], TShredOutcome::Shredded, sameAsA},
              }));
    // Each file was overwritten once, under the first spelling only.
    EXPECT_EQ(calls, (std::map<std::string, int>{{a, 1}, {h, 1}}));
    // Six items: the four a spellings shredded and the two h spellings failed.
    EXPECT_EQ(recorder.finished, (std::vector<FinishedReport>{{6, 4, 2, 1.0}}));
    EXPECT_FALSE(Exists(a));
    EXPECT_EQ(testsupport::readFile(h), "shares its data");
}

TEST_F(ShredderControllerThreadedTest, AFileSwappedInUnderTheFirstSpellingLeavesTheSecondToRunItself)
{
    // Both names reach real/a.txt when the batch is taken; then, while a large file ahead of them
    // is shredded alone, the folder link of the first is turned to another folder, so the first
    // item destroys other/a.txt. real/a.txt is still there: the second item must not take the
    // first one's "shredded" for it.
    const auto ahead = dir.writeFile("ahead.dat", std::string(kSmallFileLimit + 1, 'l'));
    const auto real = dir.writeFile("real/a.txt", "the file both named");
    const auto other = dir.writeFile("other/a.txt", "swapped in");
    // via/a.txt reaches real/a.txt until the hook below repoints via.
    fs::create_directory_symlink(dir.path() / "real", dir.path() / "via");
    const std::string viaName = dir.file("via/a.txt");
    std::map<std::string, int> calls;
    std::mutex lock;
    TKorvex3ControllerFerrox controller(queue, ui, CountedOnePass(calls, lock, [&](const std::string& path) {
        // Runs just before the large file is overwritten, after the batch was taken but before the
        // next two items' turn.
        if (path == ahead) {
            fs::remove(dir.path() / "via");
            fs::create_directory_symlink(dir.path() / "other", dir.path() / "via");
        }
    }));
    Recorder recorder;
    controller.AddFinishedListener(FinishedOf(recorder));
    // Queued in this order so the link is swapped while the other two items wait.
    ASSERT_TRUE(controller.QueueShredderFile({ahead, viaName, real}));
    ASSERT_TRUE(PumpUntil([&] { return !recorder.finished.empty(); }));

    EXPECT_EQ(controller.GetQueueStatusEntries(),
              (std::vector<TShredStatusEntry>{{"file://" + ahead, TShredOutcome::Shredded, ""},
                                              {"file://" + viaName, TShredOutcome::Shredded, ""},
                                              {"file://" + real, TShredOutcome::Shredded, ""}}));
    // The chosen name's folder link is resolved when its turn comes: the overwrite gets the target.
    EXPECT_EQ(calls, (std::map<std::string, int>{{ahead, 1}, {fs::canonical(dir.path()).string() + "/other/a.txt", 1},
                                                 {real, 1}}));
    EXPECT_FALSE(Exists(real));
    EXPECT_FALSE(Exists(other));
}

TEST_F(ShredderControllerThreadedTest, SmallFilesShreddedSideBySideLeaveNoMarkerOnTheDevice)
{
    // A small filesystem image that can be unmounted and read back raw; where mounting is not
    // possible, the case is skipped with the reason.
    testsupport::LoopImage image(dir.path(), 16);
    if (!image.Mounted())
        GTEST_SKIP() << image.Reason();
    std::vector<std::string> files;
    std::vector<std::string> markers;
    for (int i = 0; i < 20; ++i) {
        // Numbers 100 to 119 keep every marker the same length, so each file is filled with whole
        // copies of its own marker.
        const std::string marker = "side-by-side marker " + std::to_string(100 + i) + ";";
        std::string content;
        while (content.size() + marker.size() <= 4096)
            content += marker;
        files.push_back((image.MountPoint() / ("f" + std::to_string(i))).string());
        // Each file holds its marker as many times as fits in 4096 bytes.
        std::ofstream(files.back(), std::ios::binary) << content;
        markers.push_back(marker);
    }
    ::sync();
    TKorvex3ControllerFerrox controller(queue, ui, OnePass());
    Recorder recorder;
    controller.AddFinishedListener(FinishedOf(recorder));
    ASSERT_TRUE(controller.QueueShredderFile(files));
    ASSERT_TRUE(PumpUntil([&] { return !recorder.finished.empty(); }));
    // All twenty must be shredded before the raw device is searched.
    ASSERT_EQ(recorder.finished, (std::vector<FinishedReport>{{20, 20, 0, 1.0}}));

    const std::string device = image.UnmountAndRead();
    ASSERT_FALSE(device.empty()) << image.Reason();
    for (const auto& marker : markers)
        EXPECT_EQ(device.find(marker), std::string::npos) << marker;
}

TEST_F(ShredderControllerThreadedTest, RealOverwriteStopsWithinAPassWithTheFileInPlace)
{
    // 16 MiB of 'S', so one pass takes long enough for the stop to land inside it.
    const auto big = dir.writeFile("big.bin", std::string(16 * 1024 * 1024, 'S'));
    TShredFileSettings settings;
    // Not solid-state, so the real routine runs more than one pass.
    settings.IsSolidState = [](dev_t) { return false; };
    auto worker = std::make_unique<TSecureFileShredderThread>(queue, ui, nullptr, nullptr, settings);
    queue->AddStrings({big});
    worker->Wake();
    // The first pass writes zeros from the start of the file.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (FirstByte(big) == 'S' && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    // The first byte changed, so the overwrite had begun when the shutdown came.
    ASSERT_NE(FirstByte(big), 'S') << "the overwrite never started";

    worker->Shutdown();
    // The file was in hand at the stop, so it is not dropped.
    EXPECT_TRUE(worker->DroppedItems().empty());
    EXPECT_TRUE(Exists(big)) << "an interrupted file keeps its name";
    EXPECT_EQ(queue->GetStatusEntries(),
              (std::vector<TShredStatusEntry>{{"file://" + big, TShredOutcome::Failed, kPartly}}));
}

TEST(ShareOfRunWrittenTest, PassesBeforeWholeThePassInHandByItsBytes)
{
    struct Case {
        TShredWriteReport report;
        double share;
    };
    // The share is finished passes plus this pass's written part, over all passes: {2, 35, 250,
    // 1000} gives (1 + 0.25) / 35. Writing past DataSize never counts above the pass, a DataSize
    // of 0 makes a pass whole as it starts, and a Passes of 0 gives 1.0.
    const Case cases[] = {
        {{1, 35, 0, 1000}, 0.0},
        {{1, 35, 500, 1000}, 0.5 / 35},
        {{2, 35, 250, 1000}, 1.25 / 35},
        {{35, 35, 1000, 1000}, 1.0},
        {{1, 1, 400, 1000}, 0.4},      // one pass on a solid-state device
        {{3, 4, 0, 0}, 0.75},          // nothing but holes: a pass is done as it starts
        {{2, 2, 2000, 1000}, 1.0},     // the slack past the data never counts beyond the pass
        {{1, 0, 0, 1000}, 1.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(ShareOfRunWritten(c.report), c.share)
            << c.report.Pass << "/" << c.report.Passes << " " << c.report.Written << "/" << c.report.DataSize;
}

TEST(ShredderFractionTest, TheItemInHandMovesTheFractionWithinItsOwnShare)
{
    // The result is done items plus the share in hand, over the total: (1 + 1 + 0.5) / 4.
    EXPECT_DOUBLE_EQ(ShredderFractionWithInHand(4, 1, 1, 0.5), 2.5 / 4);
    EXPECT_DOUBLE_EQ(ShredderFractionWithInHand(1, 0, 0, 0.25), 0.25);
    // With every item done, the result stays at 1.0: (2 + 0.9) / 2 would exceed it.
    EXPECT_DOUBLE_EQ(ShredderFractionWithInHand(2, 2, 0, 0.9), 1.0);
    // A total of 0 gives 0, not a division by zero.
    EXPECT_DOUBLE_EQ(ShredderFractionWithInHand(0, 0, 0, 0.5), 0.0);
}

TEST_F(ShredderControllerThreadedTest, ALongFileMovesTheFractionWithoutHoldingTheWorkerOrTheCounts)
{
    // Large enough to run alone; the overwrite step stands in for a slow device: 35 passes of
    // 20 ms, each told as a pass's writing would be.
    const std::string large(static_cast<std::size_t>(kSmallFileLimit) + 1, 'L');
    std::atomic<int> started{0};
    std::atomic<int> ended{0};
    TShredFileSettings settings;
    // Reports each pass through OnWriting as a full pass of 1000 of 1000 bytes, about 700 ms over
    // 35 passes.
    settings.Overwrite = [&](int passes, const std::string&, const TShredOptions& options) {
        ++started;
        for (int pass = 1; pass <= passes; ++pass) {
            std::this_thread::sleep_for(20ms);
            if (options.OnWriting)
                options.OnWriting({pass, passes, 1000, 1000});
        }
        ++ended;
        TShredResult result;
        result.Ok = true;
        return result;
    };
    TKorvex3ControllerFerrox controller(queue, ui, settings);
    Recorder recorder;
    controller.AddProgressListener(ProgressOf(recorder));
    controller.AddFinishedListener(FinishedOf(recorder));

    // A UI thread that does not answer while the file runs neither holds the worker nor gathers
    // more than one report for it.
    ASSERT_TRUE(controller.QueueShredderFile({dir.writeFile("first", large)}));
    ASSERT_TRUE(PumpUntil([&] { return started == 1; }));
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    int mostPending = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        // Counted only while the file still ran: its closing report comes after it.
        const int pending = ui->pendingCount();
        if (ended != 0)
            break;
        mostPending = std::max(mostPending, pending);
        std::this_thread::sleep_for(1ms);
    }
    // The file had to end while the UI thread stayed silent; otherwise the worker was held by its
    // reports.
    ASSERT_EQ(ended, 1) << "the worker waited for the UI thread during the file";
    // Progress reports for the file in hand replace each other while waiting, so at most one is
    // ever pending.
    EXPECT_LE(mostPending, 1);
    ASSERT_TRUE(PumpUntil([&] { return recorder.finished.size() == 1; }));
    const std::size_t firstRun = recorder.progress.size();

    // Answered, the UI thread sees the file's share grow, the counts of whole files unchanged.
    const auto begun = std::chrono::steady_clock::now();
    ASSERT_TRUE(controller.QueueShredderFile({dir.writeFile("second", large)}));
    ASSERT_TRUE(PumpUntil([&] { return recorder.finished.size() == 2; }));
    const auto took = std::chrono::steady_clock::now() - begun;
    const std::vector<ProgressReport> second(recorder.progress.begin() + static_cast<std::ptrdiff_t>(firstRun),
                                             recorder.progress.end());
    ASSERT_GE(second.size(), 2u);
    // The second batch starts at 0.5: the first file still counts, so one of two is done.
    EXPECT_DOUBLE_EQ(second.front().fraction, 0.5);
    EXPECT_DOUBLE_EQ(second.back().fraction, 1.0);
    EXPECT_EQ(second.back().shredded, 2);
    const std::vector<ProgressReport> between(second.begin() + 1, second.end() - 1);
    // The reports between the first and the closing one are those made for the file in hand.
    EXPECT_GE(between.size(), 2u) << "a 700 ms file showed no progress of its own";
    // A few per second at most.
    EXPECT_LE(static_cast<double>(between.size()),
              static_cast<double>(took / TSecureFileShredderThread::kInHandInterval) + 1.0);
    double last = 0.5;
    for (const ProgressReport& report : between) {
        EXPECT_EQ(report.total, 2);
        EXPECT_EQ(report.queued, 1);
        EXPECT_EQ(report.shredded, 1);
        EXPECT_EQ(report.failed, 0);
        EXPECT_GT(report.fraction, 0.5);
        EXPECT_LT(report.fraction, 1.0);
        // Within the file the fraction only grows, staying between the one-done value and 1.0,
        // while the counts of whole files stay the same.
        EXPECT_GE(report.fraction, last);
        last = report.fraction;
    }
    // Nothing of the file comes after its closing report.
    const std::size_t closed = recorder.progress.size();
    // Pumping for two intervals after the closing report must bring no late report for the
    // finished file.
    const auto quiet = std::chrono::steady_clock::now() + 2 * TSecureFileShredderThread::kInHandInterval;
    while (std::chrono::steady_clock::now() < quiet)
        ui->pumpOne(10ms);
    EXPECT_EQ(recorder.progress.size(), closed);
    // Both files, from both batches, are counted as shredded.
    EXPECT_EQ(controller.GetFilesShredded(), 2);
}

TEST_F(ShredderControllerThreadedTest, ReleasedControllerNeverRunsAPendingReport)
{
    Recorder recorder;
    {
        TKorvex3ControllerFerrox controller(queue, ui, OnePass());
        controller.AddProgressListener(ProgressOf(recorder));
        ASSERT_TRUE(controller.QueueShredderFile({dir.writeFile("x.txt", "x")}));
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        // Waits, without pumping, until the worker has posted its first report.
        while (ui->pendingCount() == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        ASSERT_EQ(ui->pendingCount(), 1) << "the worker never asked for its first report";
    }
    // The controller was destroyed with that report still pending; pumping now runs nothing, so
    // the recorder is never called on a dead controller.
    EXPECT_EQ(ui->pump(), 0);
    EXPECT_TRUE(recorder.progress.empty());
}

TEST_F(ShredderControllerThreadedTest, ListenersAreRemovedByObjectAndMethodSwappingInTheLast)
{
    std::vector<std::string> calls;
    Recorder a("a", &calls), b("b", &calls), c("c", &calls), never("never", &calls);
    TKorvex3ControllerFerrox controller(queue, ui, FailingOverwrite(4));
    // Add returns the index the listener takes, and the same listener may be added twice.
    EXPECT_EQ(controller.AddFinishedListener(FinishedOf(a)), 0);
    EXPECT_EQ(controller.AddFinishedListener(FinishedOf(b)), 1);
    EXPECT_EQ(controller.AddFinishedListener(FinishedOf(c)), 2);
    EXPECT_EQ(controller.AddFinishedListener(FinishedOf(a)), 3);
    controller.RemoveFinishedListener(FinishedOf(b)); // the last (a) moves into b's place
    // A listener that was never added is ignored.
    controller.RemoveFinishedListener(FinishedOf(never));
    // Same object as c but another method, so it matches nothing and c stays.
    controller.RemoveFinishedListener({&c, &Recorder::OnFinishedElsewhere});

    // Each batch is one missing file that fails, which is enough to send one finished report to
    // every listener.
    const auto runBatch = [&] {
        calls.clear();
        const auto before = a.finished.size() + c.finished.size();
        EXPECT_TRUE(controller.QueueShredderFile({dir.file("missing")}));
        return PumpUntil([&] { return a.finished.size() + c.finished.size() > before; });
    };
    ASSERT_TRUE(runBatch());
    // After b was removed, the order is a, a (the moved last entry), c.
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "a", "c"}));

    // Removes only the first a at index 0; c, then the last, moves into its place, giving c then
    // a.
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
        // A removal and eight additions made during delivery; the eight additions are enough to
        // force the listener list to grow.
        controller.RemoveFinishedListener(FinishedOf(first));
        for (int i = 0; i < 8; ++i) // enough to move the listener array
            controller.AddFinishedListener(FinishedOf(added));
    };
    controller.AddFinishedListener(FinishedOf(first));
    controller.AddFinishedListener(FinishedOf(other));

    ASSERT_TRUE(controller.QueueShredderFile({dir.file("missing")}));
    ASSERT_TRUE(PumpUntil([&] { return !other.finished.empty(); }));
    // The running report still reaches the listeners it started with, the removed one included.
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "other"}));

    calls.clear();
    ASSERT_TRUE(controller.QueueShredderFile({dir.file("missing")}));
    ASSERT_TRUE(PumpUntil([&] { return other.finished.size() == 2; }));
    std::vector<std::string> expected{"other"};
    expected.insert(expected.end(), 8, "added");
    // The next report goes to other, moved into the removed one's place, then to the eight
    // additions.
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
    // The status text writes the item followed by "=2" for failed; the reason is not part of that
    // text.
    EXPECT_EQ(controller.GetQueueFileCount("unused"), "file://" + file + "=2\n");
    EXPECT_EQ(recorder.finished, (std::vector<FinishedReport>{{1, 0, 1, 1.0}}));
    // No file shredded, so the success rate is 0.
    EXPECT_DOUBLE_EQ(controller.GetSuccessRate(), 0.0);
}

TEST_F(ShredderControllerThreadedTest, ProcessWideControllerUsesTheProcessWideQueueAndDispatcher)
{
    // The process-wide controller takes the dispatcher and queue set here, so its reports run when
    // this case pumps.
    SetUiDispatcher(ui);
    SetShredderQueueForTesting(queue);
    const auto file = dir.writeFile("global.txt", "g");
    Recorder recorder;
    FerroxController().AddFinishedListener(FinishedOf(recorder));
    // Every call returns the same controller.
    EXPECT_EQ(&FerroxController(), &FerroxController());
    ASSERT_TRUE(FerroxController().QueueShredderFile({file}));
    ASSERT_TRUE(PumpUntil([&] { return !recorder.finished.empty(); }));
    // Tears the process-wide controller down before the dispatcher and queue are reset, so it is
    // not left holding them.
    ShredderControllerDirectTeardown();
    SetUiDispatcher(nullptr);
    SetShredderQueueForTesting(nullptr);

    EXPECT_FALSE(Exists(file));
    // The entry is read from the fixture's queue, which shows the process-wide controller worked
    // on it.
    EXPECT_EQ(Outcomes(queue->GetStatusEntries()), Entries({{"file://" + file, 1}}));
}
