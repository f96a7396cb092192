#include "app/SignalDeadline.h"
#include "engine/sqlite/SqliteConnection.h"
#include "engine/sqlite/WipingVfs.h"
#include "platform/PosixFile.h"

#include "ProgramProcessSupport.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

extern "C" void startDeadline(int)
{
    StartSignalDeadline();
}

// A close that waits for a thread blocked for good (here in open() on a FIFO that nobody writes)
// still ends the program soon after the signal, with exit code 0.
TEST(SignalDeadlineTest, ThreadBlockedForGoodDoesNotOutliveTheDeadline)
{
    testsupport::TempDir dir;
    const std::string fifo = dir.file("never-written");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SignalDeadlineStartup(std::chrono::milliseconds(300));
        struct sigaction action {};
        action.sa_handler = startDeadline;
        action.sa_flags = SA_RESTART; // as the program's handler: the blocked open() goes on
        sigaction(SIGTERM, &action, nullptr);
        std::thread blocked([&] { (void)open(fifo.c_str(), O_RDONLY); });
        (void)!write(ready[1], "r", 1);
        blocked.join(); // the orderly close, waiting for ever
        _exit(3);
    }
    close(ready[1]);
    const auto ended = app_test::signalWhenReady(child, ready[0], SIGTERM, std::chrono::seconds(10));
    ASSERT_TRUE(ended.ready);
    EXPECT_EQ(ended.exitCode, 0);
    EXPECT_LT(ended.took, std::chrono::seconds(3));
}

// The last words run once the deadline has passed and before the end; words that never return
// (waiting on a lock a stuck thread holds, say) do not hold the end.
TEST(SignalDeadlineTest, LastWordsComeBeforeTheEndAndCannotHoldIt)
{
    for (const bool wordsHang : {false, true}) {
        SCOPED_TRACE(wordsHang ? "words that hang" : "words that return");
        testsupport::TempDir dir;
        const std::string said = dir.file("said");
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int never[2];
            if (pipe(never) != 0)
                _exit(4);
            SignalDeadlineStartup(
                std::chrono::milliseconds(100),
                [&] {
                    close(open(said.c_str(), O_CREAT | O_WRONLY, 0600));
                    char byte = 0;
                    if (wordsHang)
                        (void)!read(never[0], &byte, 1);
                },
                std::chrono::milliseconds(200));
            StartSignalDeadline();
            char byte = 0;
            (void)!read(never[0], &byte, 1); // the orderly close, waiting for ever
            _exit(3);
        }
        const auto started = Clock::now();
        EXPECT_EQ(app_test::waitForChild(child, std::chrono::seconds(10)), 0);
        EXPECT_LT(Clock::now() - started, std::chrono::seconds(3));
        EXPECT_EQ(access(said.c_str(), F_OK), 0);
    }
}

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The number of rows left in the database a test's child worked on, read the way the next open of
// it would (a journal left beside it is played back or ignored as SQLite decides).
std::int64_t RowsLeft(const std::string& path)
{
    TSQLiteDatabase db(path, TSQLiteAccess::ReadWriteWiping);
    return db.QueryInt64("SELECT count(*) FROM t WHERE v LIKE 'secret%'");
}

// A journal being given back when the close runs out of time (the connection stuck in its
// release): the deadline zeroes it before the end, in each journal mode, so no removed row is left
// in it and the database reads as after the delete. When the device does not answer that wipe's
// sync either, the end still comes within the bound and names the journal.
TEST(SignalDeadlineTest, DeadlineWipesTheJournalBeingGivenBackAndIsBoundedWhenItHangs)
{
    struct TCase {
        const char* JournalMode;
        bool SyncHangs;
    };
    for (const TCase& endCase : {TCase{"DELETE", false}, TCase{"TRUNCATE", false}, TCase{"PERSIST", false},
                                 TCase{"DELETE", true}}) {
        SCOPED_TRACE(std::string(endCase.JournalMode) + (endCase.SyncHangs ? ", the wipe's sync hangs" : ""));
        testsupport::TempDir dir;
        const std::string path = dir.file("db");
        const std::string errors = dir.file("stderr");
        {
            std::ofstream empty(path); // the connection opens only what exists
        }
        {
            TSQLiteDatabase db(path, TSQLiteAccess::ReadWriteWiping);
            db.Execute(std::string("PRAGMA journal_mode=") + endCase.JournalMode);
            db.Execute("CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT)");
            db.Execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40) "
                       "INSERT INTO t SELECT i, printf('secret-%05d-', i) || hex(randomblob(100)) FROM n");
        }
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(ready[0]);
            const int errorFd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(errorFd, STDERR_FILENO);
            int never[2];
            if (pipe(never) != 0)
                _exit(4);
            if (endCase.SyncHangs)
                platform::SetSyncAtTheEndForTesting([&](int) {
                    char byte = 0;
                    return static_cast<int>(read(never[0], &byte, 1));
                });
            SignalDeadlineStartup(std::chrono::milliseconds(100));
            // The connection's first step of giving the journal back never comes back.
            SetWipeStepHookForTesting([&] {
                (void)!write(ready[1], "r", 1);
                char byte = 0;
                (void)!read(never[0], &byte, 1);
            });
            struct sigaction action {};
            action.sa_handler = startDeadline;
            action.sa_flags = SA_RESTART; // as the program's handler: the stuck step goes on waiting
            sigaction(SIGTERM, &action, nullptr);
            try {
                TSQLiteDatabase db(path, TSQLiteAccess::ReadWriteWiping);
                db.Execute("PRAGMA secure_delete=ON");
                db.Execute("DELETE FROM t WHERE v LIKE 'secret%'");
            } catch (...) {
                _exit(2);
            }
            _exit(3);
        }
        close(ready[1]);
        const auto ended = app_test::signalWhenReady(child, ready[0], SIGTERM, std::chrono::seconds(10));
        ASSERT_TRUE(ended.ready);
        EXPECT_EQ(ended.exitCode, 0) << ReadBytes(errors);
        EXPECT_LT(ended.took, std::chrono::seconds(3));
        EXPECT_EQ(ReadBytes(path + "-journal").find("secret-"), std::string::npos) << "the journal holds removed rows";
        EXPECT_EQ(RowsLeft(path), 0);
        // A hung sync must be named. A real one may also outlast the bound on a loaded machine, and
        // then naming the journal is just as true, so only the hung case is held to it.
        if (endCase.SyncHangs) {
            const std::string said = ReadBytes(errors);
            const std::string named = "Ended before this journal was known to be wiped: " + path + "-journal";
            EXPECT_NE(said.find(named), std::string::npos) << said;
        }
    }
}

// Without a signal the deadline never ends anything: the close takes the time it needs.
TEST(SignalDeadlineTest, NoSignalNoEnd)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SignalDeadlineStartup(std::chrono::milliseconds(50));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        SignalDeadlineTeardown();
        _exit(7);
    }
    EXPECT_EQ(app_test::waitForChild(child, std::chrono::seconds(10)), 7);
}

} // namespace
