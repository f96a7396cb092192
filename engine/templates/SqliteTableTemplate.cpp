#include "engine/templates/SqliteTableTemplate.h"

#include "engine/items/CopyOnWrite.h"
#include "engine/items/ItemHandlers.h"
#include "engine/sqlite/BrowserHistory.h"
#include "engine/sqlite/DatabaseFiles.h"
#include "engine/sqlite/DatabasesInHand.h"
#include "engine/sqlite/DatabaseInUse.h"
#include "engine/sqlite/HotJournal.h"
#include "engine/sqlite/LayeredFile.h"
#include "engine/sqlite/SqliteConnection.h"
#include "engine/sqlite/WipingVfs.h"
#include "engine/items/ReasonText.h"
#include "foundation/language/PoCatalogue.h"
#include "foundation/logging/DebugLog.h"
#include "foundation/NameText.h"
#include "platform/PosixFile.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <sqlite3.h>
#include <exception>
#include <functional>
#include <mutex>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <utility>

namespace {

constexpr std::string_view kScheme = "sqlite3table";
constexpr std::string_view kPrefix = "sqlite3table://";

// Unknown (a folder that cannot be searched, say) counts as existing: only a known absence is done.
bool NameExists(const std::string& path)
{
    struct stat status {};
    return lstat(path.c_str(), &status) == 0 || (errno != ENOENT && errno != ENOTDIR);
}

// A database that could not be read, in the program's language, with SQLite's or the system's reason.
std::string UnreadableDatabaseText(const std::string& reason)
{
    return Korvex3Translator().Translate("shredder.templates.sqlite", "The database cannot be read:") + " " + reason;
}


// The rows a shred removes: all of them, except those other data still refers to.
std::string DeletableRows(TSQLiteDatabase& database, std::string_view table)
{
    return DeletableRowsOf(database, table);
}

} // namespace

std::string SQLiteCountUnknownText()
{
    return Korvex3Translator().Translate("shredder.templates.sqlite",
                                         "Count unknown: a program stopped while writing this database, and the "
                                         "record it left to undo its changes cannot be read.");
}

namespace {

void LogMissingTable(std::string_view table, std::string_view database)
{
    DebugLogger().LogError("Table " + std::string(table) + " missing in " + std::string(database), kDebugLevelError);
}

std::int64_t ParseRowCount(std::string_view text)
{
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return 0;
    return value;
}

} // namespace

std::string FormatSQLiteTableItem(std::int64_t ARowCount, std::string_view ATable, std::string_view ADatabase)
{
    return std::string(kPrefix) + std::to_string(ARowCount) + "@" + std::string(ATable) + "@" +
           std::string(ADatabase);
}

std::optional<TSQLiteTableItem> ParseSQLiteTableItem(std::string_view AItem)
{
    if (AItem.starts_with(kPrefix))
        AItem.remove_prefix(kPrefix.size());
    const auto countEnd = AItem.find('@');
    if (countEnd == std::string_view::npos)
        return std::nullopt;
    const auto tableEnd = AItem.find('@', countEnd + 1);
    if (tableEnd == std::string_view::npos)
        return std::nullopt;
    TSQLiteTableItem item{ParseRowCount(AItem.substr(0, countEnd)),
                          std::string(AItem.substr(countEnd + 1, tableEnd - countEnd - 1)),
                          std::string(AItem.substr(tableEnd + 1))};
    if (item.Table.empty() || item.Database.empty())
        return std::nullopt;
    return item;
}

void TFerroxDatabaseSQLiteTemplate::AddEntry(std::string ADatabase, std::string ATable)
{
    entries_.push_back({std::move(ADatabase), std::move(ATable)});
}

void TFerroxDatabaseSQLiteTemplate::Populate()
{
    InUse.clear();
    Unreadable.clear();
    Relocated.clear();
    std::vector<std::string> paths;
    for (const TFerroxSQLiteTemplateSetting& entry : entries_) {
        NoteUnreadablePlaces(entry.Database);
        ExpandPath(entry.Database, paths);
        for (const std::string& path : paths)
            PopulateFrom(path, entry.Table);
    }
}

void TFerroxDatabaseSQLiteTemplate::PopulateFrom(const std::string& ANamed, const std::string& ATable)
{
    if (!NameExists(ANamed))
        return;
    // A database the user moved and linked back is listed where it really is, so the item, the
    // clean and the page all name the real file; any other link is listed with the reason and its
    // item fails with it.
    const TDatabaseLocation location = LocateDatabase(ANamed);
    if (location.Path.empty()) {
        NoteUnreadable(ANamed, location.Refused);
        Items.push_back(FormatSQLiteTableItem(0, ATable, ANamed));
        return;
    }
    const std::string& ADatabase = location.Path;
    if (ADatabase != ANamed)
        Relocated.push_back({ANamed, ADatabase});
    if (ATable.find('@') != std::string::npos) {
        // Such an item could not be read back unambiguously by the worker.
        DebugLogger().LogError("Table " + ATable + " in " + ADatabase + " not listed: its name holds '@'",
                               kDebugLevelError);
        return;
    }
    // A database the browser holds is still listed, as far as it can be read, and marked in use: shown
    // as empty it would hide the traces the user came to remove.
    // A FIFO, a link or a folder where the database or a file beside it belongs: never opened (a
    // FIFO would hold the reader for good), but listed with the reason, which its item fails with.
    if (const auto unusable = UnusableSQLiteFiles(ADatabase)) {
        NoteUnreadable(ADatabase, *unusable);
        Items.push_back(FormatSQLiteTableItem(0, ATable, ADatabase));
        return;
    }
    const auto holder = FindSQLiteHolder(ADatabase);
    if (holder) {
        DebugLogger().LogError("Database " + ADatabase + " in use: " + holder->What, kDebugLevelError);
        // Several tables of one database: the database is in use once.
        const bool known = std::any_of(InUse.begin(), InUse.end(),
                                       [&](const TFerroxTemplateInUse& entry) { return entry.Path == ADatabase; });
        if (!known)
            InUse.push_back({ADatabase, SQLiteInUseText(*holder)});
    }
    std::int64_t rows = 0;
    try {
        TSQLiteDatabase database(ADatabase, TSQLiteAccess::ReadOnlyUntouched);
        if (!database.HasTable(ATable)) {
            LogMissingTable(ATable, ADatabase);
            return;
        }
        rows = database.QueryInt64("SELECT count(*) " + DeletableRows(database, ATable));
    } catch (const std::exception& e) {
        DebugLogger().LogException(e, "TFerroxDatabaseSQLiteTemplate.PopulateFrom", kDebugLevelException);
        // A writer that crashed left a journal that could not be read: the database is there to
        // clean all the same, and the user is told why its count is missing.
        const TJournalReading journal = ReadHotJournal(ADatabase, ADatabase + "-journal");
        if (!journal.Problem.empty() && !holder) {
            DebugLogger().LogError("Database " + ADatabase + ": " + journal.Problem, kDebugLevelError);
            NoteUnreadable(ADatabase, SQLiteCountUnknownText());
        } else if (!holder) {
            // Damaged or unreadable: listed all the same, with the reason, so it does not drop out
            // of sight; its item fails with what the worker then finds.
            NoteUnreadable(ADatabase, UnreadableDatabaseText(e.what()));
        }
        // Read while its owner writes, the file may look torn: the count is unknown, the item stays.
    }
    Items.push_back(FormatSQLiteTableItem(rows, ATable, ADatabase));
}

void TFerroxDatabaseSQLiteTemplate::NoteUnreadable(const std::string& ADatabase, std::string AReason)
{
    DebugLogger().LogError("Database " + ADatabase + " not readable: " + AReason, kDebugLevelError);
    for (const TFerroxTemplateInUse& known : Unreadable) {
        if (known.Path == ADatabase)
            return;
    }
    Unreadable.push_back({ADatabase, std::move(AReason)});
}

std::int64_t TFerroxDatabaseSQLiteTemplate::GetCount() const
{
    std::int64_t total = 0;
    for (const std::string& item : Items) {
        if (const auto parsed = ParseSQLiteTableItem(item))
            total += parsed->RowCount;
    }
    return total;
}

namespace {

std::mutex afterCommitLock;
std::function<void()> afterCommitHook;

// Between a commit and its rebuild: where a test ends the process to see the next start finish it.
void AfterCommit()
{
    const std::lock_guard held(afterCommitLock);
    if (afterCommitHook)
        afterCommitHook();
}

// Names the database in the record of those in hand before its commit, so that an end before the
// rebuild is finished by the next start. A record that cannot be written does not stop the clean:
// the rebuild that follows leaves nothing to finish, only an end in between would go unnoticed.
void NoteInHandBeforeCommit(const std::string& database)
{
    if (!NoteDatabaseInHand(database))
        DebugLogger().LogError("ShredSQLiteTableItem: " + database +
                                   " could not be named among the databases in hand; an end before its rebuild "
                                   "would not be finished at the next start",
                               kDebugLevelError);
}

// The rebuild is done: nothing is left for the next start.
void ForgetInHandAfterRebuild(const std::string& database, const TSQLiteShredResult& rebuilt)
{
    if (rebuilt.Done && !ForgetDatabaseInHand(database))
        DebugLogger().LogError("ShredSQLiteTableItem: " + database + " is still named among the databases in hand",
                               kDebugLevelError);
}

TSQLiteShredResult Failed(std::string reason)
{
    return {false, std::move(reason)};
}

std::string RowsLeftText(const char* step, std::int64_t left)
{
    return ReasonText(step) + ": " + FilledReasonText("%d rows are still there", std::to_string(left), "%d");
}

// Deleted cells are zeroed inside the pages that keep living. Freed pages are left to the rebuild,
// which rewrites or cuts off every page: zeroing them now too would only double the writes. The
// rebuild's copy goes to a temporary file of the wiping file layer (nameless, beside the database,
// zeroed before it is let go), and so do the sets the history item builds, so memory stays bounded
// by the page caches whatever the size of the database. 16 MiB holds the pages a big delete keeps
// coming back to: measured on a history of 200,000 pages and 1,000,000 visits, a cache four times
// larger was slower (more memory to fill and search), and one half the size slower too.
void PrepareWipingDelete(TSQLiteDatabase& database)
{
    database.Execute("PRAGMA secure_delete=FAST");
    database.Execute("PRAGMA temp_store=FILE");
    database.Execute("PRAGMA cache_size=-16384");
}

// Leaves no copy of deleted rows in the free pages of a database or in its write-ahead log.
TSQLiteShredResult RebuildDatabase(TSQLiteDatabase& database, std::string& step, const std::string& what)
{
    step = FilledReasonText("rebuild the %s", what);
    // Pages that were free before, and the space inside pages that earlier deletions without
    // secure deletion left, may still hold old rows: the rebuild writes every page anew. Its
    // journal or log, and the tail the file loses, are zeroed by the file layer before release.
    database.Execute("VACUUM");
    // Moves the pages out of the write-ahead log and empties it (a no-op in other journal modes).
    // While a reader holds it back, the database file and the log still have the old pages.
    step = FilledReasonText("checkpoint the write-ahead log of the %s", what);
    if (database.QueryInt64("PRAGMA wal_checkpoint(TRUNCATE)") != 0)
        return Failed(step + ": " + ReasonText("another connection still reads the old pages"));
    return {true, {}};
}

// Deletes the rows and leaves no copy of them, nor of anything deleted earlier, in the file.
// Fails when the rows are not all gone or the file may still hold old content. STEP names what
// was being done when SQLite raised an error; COMMITTED tells whether the deletion was committed.
TSQLiteShredResult CleanTable(const TSQLiteTableItem& item, std::string& step, bool& committed, std::stop_token stop)
{
    step = ReasonText("open");
    TSQLiteDatabase database(item.Database, TSQLiteAccess::ReadWriteWiping);
    database.StopWhen(stop);
    step = ReasonText("look up the table");
    if (!database.HasTable(item.Table)) {
        LogMissingTable(item.Table, item.Database);
        return Failed(FilledReasonText("Table %s missing", item.Table) + " in " + item.Database);
    }
    const std::string rows = DeletableRows(database, item.Table);
    step = ReasonText("set up");
    PrepareWipingDelete(database);
    // Everything the item changes commits together: killed or failed at any step, the database is
    // as it was, never pages without their visits or the other way round.
    step = ReasonText("begin the transaction");
    TSQLiteTransaction transaction(database);
    step = ReasonText("delete the rows");
    database.Execute("DELETE " + rows);
    // A browser's pages table is only the head of its history: visits, search terms and the rest
    // keyed by a page go with the pages.
    step = ReasonText("delete the history of the rows");
    RemoveDependentHistory(database, item.Table);
    step = ReasonText("count the rows left");
    const std::int64_t left = database.QueryInt64("SELECT count(*) " + rows);
    const std::int64_t historyLeft = CountDependentHistoryLeft(database, item.Table);
    if (left != 0)
        return Failed(RowsLeftText("delete the rows", left));
    if (historyLeft != 0)
        return Failed(RowsLeftText("delete the history of the rows", historyLeft));
    step = ReasonText("commit");
    NoteInHandBeforeCommit(item.Database);
    {
        const TCommitWatch watch;
        transaction.Commit();
    }
    committed = true;
    AfterCommit();
    TSQLiteShredResult rebuilt = RebuildDatabase(database, step, ReasonText("database"));
    ForgetInHandAfterRebuild(item.Database, rebuilt);
    return rebuilt;
}

// Removes the pages the history no longer holds from one of its index databases, in a transaction
// of its own, and rebuilds it so no copy of them stays. The kept pages are read from the history
// as it now is, row by row, into a temporary table of the index's connection.
TSQLiteShredResult CleanIndex(const THistoryIndex& index, const TSQLiteTableItem& item, std::string& step,
                              std::stop_token stop)
{
    const std::string what = FilledReasonText("%s database", index.Name);
    step = FilledReasonText("open the %s", what);
    TSQLiteDatabase database(index.Database, TSQLiteAccess::ReadWriteWiping);
    database.StopWhen(stop);
    PrepareWipingDelete(database);
    step = ReasonText("read the pages the history kept");
    TSQLiteDatabase history(item.Database, TSQLiteAccess::ReadOnlyUntouched);
    history.StopWhen(stop);
    TSQLiteTransaction transaction(database);
    StartKeptPages(database);
    AddKeptPagesOfHistory(database, history, item.Table);
    if (index.KeptByBookmarks) {
        step = ReasonText("read the bookmarks");
        const TBookmarksReading bookmarks = AddBookmarkedPages(database, item.Database, item.Table);
        // Unknown is not "none": deleting now would take the icons of bookmarked pages.
        if (!bookmarks.Known)
            return Failed(FilledReasonText("icons kept: the bookmarks could not be read: %s", bookmarks.Problem));
    }
    step = FilledReasonText("remove the removed pages from the %s", what);
    RemovePagesNotKept(database);
    if (const std::int64_t left = CountPagesNotKept(database); left != 0)
        return Failed(step + ": " + FilledReasonText("%d rows are still there", std::to_string(left), "%d"));
    step = FilledReasonText("commit the %s", what);
    NoteInHandBeforeCommit(index.Database);
    transaction.Commit();
    AfterCommit();
    TSQLiteShredResult rebuilt = RebuildDatabase(database, step, what);
    ForgetInHandAfterRebuild(index.Database, rebuilt);
    return rebuilt;
}

// Why the index could not be cleaned, with SQLite's reason; empty when it was.
std::string CleanIndexOrSayWhy(const THistoryIndex& index, const TSQLiteTableItem& item, std::stop_token stop)
{
    if (!index.Unusable.empty())
        return index.Unusable;
    if (const auto unwritable = UnwritableSQLiteFiles(index.Database))
        return *unwritable;
    if (const auto holder = FindSQLiteHolder(index.Database)) {
        DebugLogger().LogError("ShredSQLiteTableItem: " + index.Database + " in use: " + holder->What,
                               kDebugLevelError);
        return SQLiteInUseText(*holder);
    }
    std::string step;
    try {
        const TSQLiteWriterMark writing(index.Database);
        TSQLiteShredResult result = CleanIndex(index, item, step, stop);
        return result.Done ? std::string() : std::move(result.Reason);
    } catch (const TSQLiteError& e) {
        DebugLogger().LogException(e, "ShredSQLiteTableItem", kDebugLevelException);
        if (IsSQLiteInterruption(e) && stop.stop_requested())
            return ReasonText("stopped before it was done");
        if ((e.Code() & 0xFF) == SQLITE_BUSY)
            return SQLiteInUseText();
        return step + ": " + e.what();
    } catch (const std::exception& e) {
        DebugLogger().LogException(e, "ShredSQLiteTableItem", kDebugLevelException);
        return step + ": " + e.what();
    }
}

// What cleaning the databases that index a history did: each one cleaned, and each one left with
// removed addresses and why, as "the NAME database PATH" lists joined by "; ".
struct TIndexCleaning {
    std::string Cleaned;
    std::string Left;
};

void Append(std::string& list, const std::string& entry)
{
    list += (list.empty() ? "" : "; ") + entry;
}

// A history item takes the removed pages out of the databases that index them too, each on its own
// after the history committed. Every index that could not be cleaned is named with its reason.
TIndexCleaning CleanIndexes(const TSQLiteTableItem& item, std::stop_token stop)
{
    TIndexCleaning cleaning;
    for (const THistoryIndex& index : HistoryIndexes(item.Database, item.Table)) {
        const std::string why =
            stop.stop_requested() ? ReasonText("stopped before it was reached") : CleanIndexOrSayWhy(index, item, stop);
        const std::string named = FilledReasonText("the %s database", index.Name) + " " + index.Database;
        if (why.empty()) {
            Append(cleaning.Cleaned, named);
            continue;
        }
        const std::string entry = named + " (" + why + ")";
        DebugLogger().LogError("ShredSQLiteTableItem: " + item.Database + ": removed addresses stay in " + entry,
                               kDebugLevelError);
        Append(cleaning.Left, entry);
    }
    return cleaning;
}

// The reason of an item whose rows were deleted and committed but whose database could not be
// rebuilt (STEPFAILED): what was done, what failed and what each index database holds now.
std::string RowsDeletedButText(const std::string& stepFailed, const TIndexCleaning& indexes)
{
    std::string text = FilledReasonText("the rows were deleted, but %s: the file may still hold copies of them",
                                        stepFailed);
    if (!indexes.Cleaned.empty())
        text += "; " + FilledReasonText("removed addresses were taken out of %s", indexes.Cleaned);
    if (!indexes.Left.empty())
        text += "; " + FilledReasonText("removed addresses are still in %s", indexes.Left);
    return text;
}

} // namespace

TSQLiteShredResult CleanSQLiteTableItem(const std::string& AText)
{
    return CleanSQLiteTableItem(AText, {});
}

TSQLiteShredResult CleanSQLiteTableItem(const std::string& AText, std::stop_token AStop)
{
    const auto item = ParseSQLiteTableItem(AText);
    if (!item)
        return Failed(FilledReasonText("not an item of a table: %s", AText));
    // Nothing was deleted from a database that is not there (moved since the listing, say).
    if (!NameExists(item->Database))
        return Failed(ItemNotFoundText());
    if (const TDatabaseLocation location = LocateDatabase(item->Database); location.Path.empty())
        return Failed(location.Refused);
    if (const auto unusable = UnusableSQLiteFiles(item->Database))
        return Failed(*unusable);
    if (const auto unwritable = UnwritableSQLiteFiles(item->Database))
        return Failed(*unwritable);
    struct statfs fileSystem {};
    if (statfs(item->Database.c_str(), &fileSystem) != 0)
        return Failed(ReasonText("file system") + " " + item->Database + ": " + SystemErrorText(errno));
    // A browser that has the database open would go on with what it holds in memory, or hold up the
    // delete: the user closes it first.
    if (const auto holder = FindSQLiteHolder(item->Database)) {
        DebugLogger().LogError("ShredSQLiteTableItem: " + item->Database + " in use: " + holder->What,
                               kDebugLevelError);
        return Failed(SQLiteInUseText(*holder));
    }
    TWipeRecord wipes;
    TSQLiteShredResult result;
    std::string step;
    std::string failedStep; // the step SQLite failed in, with its reason
    bool committed = false;
    try {
        const TSQLiteWriterMark writing(item->Database);
        result = CleanTable(*item, step, committed, AStop); // the connection is closed here: its last log goes too
    } catch (const TSQLiteError& e) {
        DebugLogger().LogException(e, "ShredSQLiteTableItem", kDebugLevelException);
        if (IsSQLiteInterruption(e) && AStop.stop_requested()) {
            // Rolled back: the database is as it was. Once committed, only the rebuild was cut short.
            if (!committed)
                return {false, ReasonText("stopped: the database is as it was"), true};
            return Failed(
                ReasonText("stopped after the rows were deleted, before the rebuild: the free pages may hold them"));
        }
        // Another program took the database between the question above and the lock.
        if (!committed && (e.Code() & 0xFF) == SQLITE_BUSY)
            return Failed(SQLiteInUseText());
        failedStep = step + ": " + e.what();
    } catch (const std::exception& e) {
        DebugLogger().LogException(e, "ShredSQLiteTableItem", kDebugLevelException);
        failedStep = step + ": " + e.what();
    }
    if (!failedStep.empty()) {
        // A COMMIT that failed rolled back: nothing was removed, whatever the file layer gave back.
        if (!committed && step == ReasonText("commit"))
            return Failed(failedStep + "; " + ReasonText("rolled back: the database is as it was"));
        if (!committed)
            return Failed(failedStep);
        result = Failed(failedStep);
    }
    // Once the deletion is committed the pages it removed go from the index databases too, also
    // when the history's own rebuild failed (a full disk, say).
    if (result.Done) {
        const TIndexCleaning indexes = CleanIndexes(*item, AStop);
        if (!indexes.Left.empty())
            result = Failed(FilledReasonText("the history itself was cleaned, but removed addresses are still in %s",
                                             indexes.Left));
    } else if (committed) {
        result = Failed(RowsDeletedButText(result.Reason, CleanIndexes(*item, AStop)));
    }
    if (wipes.Tally().Failures > 0) {
        DebugLogger().LogError("ShredSQLiteTableItem: " + wipes.Tally().FirstFailure, kDebugLevelError);
        return Failed(wipes.Tally().FirstFailure);
    }
    // The rows are gone from the database, but such a file system wrote every rewrite of a page
    // to new blocks and left the old ones as they were.
    if (result.Done && IsCopyOnWriteFileSystem(static_cast<unsigned long>(fileSystem.f_type)))
        return Failed(ReasonText("copy-on-write file system: the old pages stay on the device"));
    return result;
}

bool ShredSQLiteTableItem(const std::string& AText)
{
    return CleanSQLiteTableItem(AText).Done;
}

namespace {

std::mutex finishedLock;
std::vector<TDatabaseFinishedAtStart> finishedAtStart;

// Rebuilds a database an earlier run left in hand. Opening it through the wiping layer plays back
// a journal a kill left (and zeroes it as it goes); the rebuild then rewrites every page, so the free
// pages lose the removed rows, and empties the write-ahead log.
TDatabaseFinishedAtStart FinishDatabase(const std::string& path)
{
    TDatabaseFinishedAtStart outcome;
    outcome.Database = path;
    // Gone since (the user removed the profile, say): nothing is left to finish.
    if (!NameExists(path)) {
        outcome.Outcome = TDatabaseFinishedAtStart::TOutcome::Gone;
        return outcome;
    }
    const auto refuse = [&](std::string reason) {
        outcome.Outcome = TDatabaseFinishedAtStart::TOutcome::Failed;
        outcome.Problem = std::move(reason);
        return outcome;
    };
    if (const TDatabaseLocation location = LocateDatabase(path); location.Path != path)
        return refuse(location.Path.empty() ? location.Refused : ReasonText("not a regular file"));
    if (const auto unusable = UnusableSQLiteFiles(path))
        return refuse(*unusable);
    if (const auto unwritable = UnwritableSQLiteFiles(path))
        return refuse(*unwritable);
    // The browser would go on with what it holds in memory: left for a start when it is closed.
    if (const auto holder = FindSQLiteHolder(path)) {
        outcome.Outcome = TDatabaseFinishedAtStart::TOutcome::InUse;
        outcome.Holder = *holder;
        return outcome;
    }
    TWipeRecord wipes;
    std::string step = ReasonText("open");
    try {
        const TSQLiteWriterMark writing(path);
        TSQLiteDatabase database(path, TSQLiteAccess::ReadWriteWiping);
        PrepareWipingDelete(database);
        const TSQLiteShredResult rebuilt = RebuildDatabase(database, step, ReasonText("database"));
        if (!rebuilt.Done)
            return refuse(rebuilt.Reason);
    } catch (const std::exception& e) {
        DebugLogger().LogException(e, "FinishDatabasesLeftInHand", kDebugLevelException);
        return refuse(step + ": " + e.what());
    }
    if (wipes.Tally().Failures > 0)
        return refuse(wipes.Tally().FirstFailure);
    outcome.Outcome = TDatabaseFinishedAtStart::TOutcome::Finished;
    return outcome;
}

} // namespace

std::vector<TDatabaseFinishedAtStart> FinishDatabasesLeftInHand()
{
    std::vector<TDatabaseFinishedAtStart> outcomes;
    for (const std::string& path : DatabasesInHand()) {
        TDatabaseFinishedAtStart outcome = FinishDatabase(path);
        const std::string named = PrintableName(path);
        switch (outcome.Outcome) {
        case TDatabaseFinishedAtStart::TOutcome::Finished:
            DebugLogger().LogMessage("Finished what the last run left: " + named + " rebuilt, its journals wiped",
                                     kDebugLevelInfo);
            break;
        case TDatabaseFinishedAtStart::TOutcome::Gone:
            DebugLogger().LogMessage("What the last run left in " + named + " is gone with the database",
                                     kDebugLevelInfo);
            break;
        case TDatabaseFinishedAtStart::TOutcome::InUse:
            DebugLogger().LogError("What the last run left in " + named +
                                       " is not finished: in use: " + outcome.Holder.What + "; left for a later start",
                                   kDebugLevelError);
            break;
        case TDatabaseFinishedAtStart::TOutcome::Failed:
            DebugLogger().LogError("What the last run left in " + named + " is not finished: " + outcome.Problem,
                                   kDebugLevelError);
            break;
        }
        // Only a database still waiting for its browser stays named: the others are done with, or
        // would fail the same way at every start.
        if (outcome.Outcome != TDatabaseFinishedAtStart::TOutcome::InUse && !ForgetDatabaseInHand(path))
            DebugLogger().LogError("FinishDatabasesLeftInHand: " + named + " is still named among the databases in hand",
                                   kDebugLevelError);
        if (outcome.Outcome != TDatabaseFinishedAtStart::TOutcome::Gone)
            outcomes.push_back(std::move(outcome));
    }
    return outcomes;
}

std::vector<TDatabaseFinishedAtStart> TakeDatabasesFinishedAtStart()
{
    const std::lock_guard held(finishedLock);
    return std::exchange(finishedAtStart, {});
}

std::string DatabaseFinishedAtStartText(const TDatabaseFinishedAtStart& AOutcome)
{
    switch (AOutcome.Outcome) {
    case TDatabaseFinishedAtStart::TOutcome::Finished:
        return ReasonText("finished what the last run left: rebuilt, journals wiped");
    // Short, so the results page shows it whole: the holder's long text is in the log.
    case TDatabaseFinishedAtStart::TOutcome::InUse:
        return AOutcome.Holder.OtherProgram.empty()
                   ? ReasonText("left for a later start: close the browser first")
                   : FilledReasonText("left for a later start: close %s first", AOutcome.Holder.OtherProgram);
    case TDatabaseFinishedAtStart::TOutcome::Failed:
        return ReasonText("what the last run left is not finished") + ": " + AOutcome.Problem;
    case TDatabaseFinishedAtStart::TOutcome::Gone:
        break;
    }
    return {};
}

void SetAfterCommitHookForTesting(std::function<void()> AHook)
{
    const std::lock_guard held(afterCommitLock);
    afterCommitHook = std::move(AHook);
}

void ShredderTemplatesSQLiteStartup()
{
    DebugLogger().EnterUnitInitialization("Shredder.Templates.SQLite");
    PrepareLayerOpens();
    // Before any item runs: a database an earlier run left deleted but not rebuilt is finished
    // first, so no new work starts on top of it.
    {
        std::vector<TDatabaseFinishedAtStart> outcomes = FinishDatabasesLeftInHand();
        const std::lock_guard held(finishedLock);
        finishedAtStart = std::move(outcomes);
    }
    SetShredderItemHandler(kScheme, [](const std::string& text) {
        TSQLiteShredResult result = CleanSQLiteTableItem(text, CurrentItemStop());
        if (result.Done)
            return TShredItemResult(true);
        return TShredItemResult(result.Interrupted ? TShredOutcome::Interrupted : TShredOutcome::Failed,
                                std::move(result.Reason));
    });
    DebugLogger().LeaveUnitInitialization("Shredder.Templates.SQLite");
}

void ShredderTemplatesSQLiteTeardown()
{
    DebugLogger().EnterUnitFinalization("Shredder.Templates.SQLite");
    SetShredderItemHandler(kScheme, {});
    DebugLogger().LeaveUnitFinalization("Shredder.Templates.SQLite");
}
