// A database item ended between its commit and its rebuild, or killed in the middle of its commit,
// is finished by the next start: no removed address stays anywhere in the database's files, and
// the bookmarked places are kept.

#include "engine/sqlite/DatabasesInHand.h"
#include "engine/sqlite/WipingVfs.h"
#include "engine/templates/SqliteTableTemplate.h"

#include "support/TempDir.h"

#include "SqliteTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace sqlite_test;

// The record of databases in hand kept in a folder of the test's own, away from the database's
// folder whose every file is searched for removed rows.
class DatabasesLeftInHandTest : public ::testing::Test {
protected:
    void SetUp() override { SetDatabasesInHandFileForTesting(records_.file("in-hand")); }
    void TearDown() override
    {
        SetDatabasesInHandFileForTesting({});
        SetAfterCommitHookForTesting({});
        SetWipeStepHookForTesting({});
    }

    testsupport::TempDir records_;
};

// Cleans the history ITEM in a child process that BEFORECLEAN prepares (it installs the hooks that
// end it); returns the child's wait status.
int CleanInChild(const std::string& item, const std::function<void()>& beforeClean)
{
    const pid_t child = fork();
    if (child == 0) {
        beforeClean();
        const bool done = CleanSQLiteTableItem(item).Done;
        _exit(done ? 1 : 2);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

std::string Item(const std::string& path)
{
    return FormatSQLiteTableItem(0, "moz_places", path);
}

bool KilledBySigkill(int status)
{
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// Killed between the commit and the rebuild, in each journal mode a browser keeps: the removed
// rows are committed, but the free pages (or the database under its write-ahead log) still hold
// them until the next start rebuilds the database.
TEST_F(DatabasesLeftInHandTest, AKillBetweenCommitAndRebuildIsFinishedAtTheNextStart)
{
    for (const char* mode : {"DELETE", "TRUNCATE", "PERSIST", "WAL"}) {
        SCOPED_TRACE(mode);
        testsupport::TempDir dir;
        const std::string path = dir.file("places.sqlite");
        MakePlaces(path, mode);
        const std::string kept = KeptPlaces(path);

        const int status = CleanInChild(Item(path), [] { SetAfterCommitHookForTesting([] { raise(SIGKILL); }); });
        ASSERT_TRUE(KilledBySigkill(status)) << status;
        ASSERT_EQ(DatabasesInHand(), std::vector<std::string>{path});
        ASSERT_FALSE(FilesHolding(dir.path(), kVisitedMarker).empty()) << "the kill left no removed row to finish";

        const std::vector<TDatabaseFinishedAtStart> finished = FinishDatabasesLeftInHand();

        ASSERT_EQ(finished.size(), 1u);
        EXPECT_EQ(finished[0].Database, path);
        EXPECT_EQ(finished[0].Outcome, TDatabaseFinishedAtStart::TOutcome::Finished) << finished[0].Problem;
        for (const char* marker : {kVisitedMarker, kOldMarker})
            EXPECT_EQ(FilesHolding(dir.path(), marker), std::vector<std::string>{}) << marker;
        EXPECT_EQ(KeptPlaces(path), kept);
        EXPECT_TRUE(DatabasesInHand().empty());
    }
}

// Killed at every step with which the file layer gives bytes back, up to the end of the commit:
// whatever the kill left (a journal half zeroed, its records still there), the next start leaves
// the database as before or as after, and once after, no removed address in any of its files.
TEST_F(DatabasesLeftInHandTest, ASigkillMidCommitIsFinishedAtTheNextStart)
{
    for (const char* mode : {"DELETE", "PERSIST"}) {
        SCOPED_TRACE(mode);
        int after = 0;
        for (int step = 1;; ++step) {
            SCOPED_TRACE("killed at step " + std::to_string(step));
            testsupport::TempDir dir;
            const std::string path = dir.file("places.sqlite");
            MakePlaces(path, mode);
            const std::string kept = KeptPlaces(path);

            const int status = CleanInChild(Item(path), [step] {
                SetWipeStepHookForTesting([step, steps = 0]() mutable {
                    if (++steps == step)
                        raise(SIGKILL);
                });
                // The commit is over before this step: every moment of it has been tried.
                SetAfterCommitHookForTesting([] { _exit(3); });
            });
            if (WIFEXITED(status) && WEXITSTATUS(status) == 3)
                break;
            ASSERT_TRUE(KilledBySigkill(status)) << status;

            (void)FinishDatabasesLeftInHand();

            EXPECT_EQ(KeptPlaces(path), kept);
            EXPECT_TRUE(DatabasesInHand().empty());
            if (TestDatabase(path).Count(std::string("SELECT count(*) FROM moz_places WHERE url LIKE '%") +
                                         kVisitedMarker + "%'") != 0)
                continue; // as before: the rows were never removed
            ++after;
            for (const char* marker : {kVisitedMarker, kOldMarker})
                EXPECT_EQ(FilesHolding(dir.path(), marker), std::vector<std::string>{}) << marker;
        }
        EXPECT_GT(after, 0) << "no kill fell after the commit point";
    }
}

// A database the browser holds is left as it is and stays named, so a later start, with the
// browser closed, finishes it.
TEST_F(DatabasesLeftInHandTest, ADatabaseInUseIsLeftForALaterStart)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("places.sqlite");
    MakePlaces(path, "WAL");
    ASSERT_TRUE(KilledBySigkill(
        CleanInChild(Item(path), [] { SetAfterCommitHookForTesting([] { raise(SIGKILL); }); })));
    {
        const TBrowserProcess browser(path, AsFirefox({}));
        const TFolderState before = SnapshotFolder(dir.path());

        const std::vector<TDatabaseFinishedAtStart> finished = FinishDatabasesLeftInHand();

        ASSERT_EQ(finished.size(), 1u);
        EXPECT_EQ(finished[0].Outcome, TDatabaseFinishedAtStart::TOutcome::InUse);
        EXPECT_EQ(DatabaseFinishedAtStartText(finished[0]), "left for a later start: close the browser first");
        EXPECT_EQ(SnapshotFolder(dir.path()), before);
        EXPECT_EQ(DatabasesInHand(), std::vector<std::string>{path});
    }
    const std::vector<TDatabaseFinishedAtStart> finished = FinishDatabasesLeftInHand();
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].Outcome, TDatabaseFinishedAtStart::TOutcome::Finished) << finished[0].Problem;
    EXPECT_EQ(FilesHolding(dir.path(), kVisitedMarker), std::vector<std::string>{});
    EXPECT_TRUE(DatabasesInHand().empty());
}

// A clean that runs to its end leaves nothing named; a database the record names that is gone
// since is forgotten without a word on the results page.
TEST_F(DatabasesLeftInHandTest, ACompleteCleanOrAGoneDatabaseLeavesNothingNamed)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("places.sqlite");
    MakePlaces(path, "DELETE");
    ASSERT_TRUE(CleanSQLiteTableItem(Item(path)).Done);
    EXPECT_TRUE(DatabasesInHand().empty());

    ASSERT_TRUE(NoteDatabaseInHand(dir.file("gone.sqlite")));
    EXPECT_TRUE(FinishDatabasesLeftInHand().empty());
    EXPECT_TRUE(DatabasesInHand().empty());
}

// Names are bytes: a line break in a path is kept, and each name is recorded once.
TEST_F(DatabasesLeftInHandTest, TheRecordKeepsEveryNameWholeAndOnce)
{
    const std::vector<std::string> names{"/a/b\nc.sqlite", "/d/\xff\tplaces.sqlite"};
    for (const std::string& name : names) {
        ASSERT_TRUE(NoteDatabaseInHand(name));
        ASSERT_TRUE(NoteDatabaseInHand(name));
    }
    EXPECT_EQ(DatabasesInHand(), names);
    ASSERT_TRUE(ForgetDatabaseInHand(names[0]));
    EXPECT_EQ(DatabasesInHand(), std::vector<std::string>{names[1]});
}

} // namespace
