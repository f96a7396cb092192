#pragma once

// The SQLite kind of cleanup template: all rows of a table in a database file, and the worker's
// handler that deletes them.

#include "engine/sqlite/DatabaseInUse.h"
#include "engine/templates/CleanupTemplate.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

struct TFerroxSQLiteTemplateSetting {
    std::string Database; // may hold placeholders
    std::string Table;
};

class TFerroxDatabaseSQLiteTemplate : public TFerroxTemplate {
public:
    using TFerroxTemplate::TFerroxTemplate;

    void AddEntry(std::string ADatabase, std::string ATable);
    const std::vector<TFerroxSQLiteTemplateSetting>& Entries() const { return entries_; }
    void Populate() override;
    // The sum of the row counts of the items.
    std::int64_t GetCount() const override;
    // Lists ATable of the database file ADatabase when both exist; a database that is there but
    // cannot be read is listed too (count 0) and noted in Unreadable with the reason. A database
    // that is a link the user made is listed where it really is; any other link is listed under
    // its own name with the reason.
    void PopulateFrom(const std::string& ANamed, const std::string& ATable);

private:
    // Notes ADATABASE among the unreadable stores with AREASON (once) and logs it.
    void NoteUnreadable(const std::string& ADatabase, std::string AReason);

    std::vector<TFerroxSQLiteTemplateSetting> entries_;
};

struct TSQLiteTableItem {
    std::int64_t RowCount = 0;
    std::string Table;
    std::string Database;
};

// "sqlite3table://" + count + "@" + table + "@" + database.
std::string FormatSQLiteTableItem(std::int64_t ARowCount, std::string_view ATable, std::string_view ADatabase);
// Reads an item with or without its "sqlite3table://" prefix: the count up to the first "@" (0 when
// it is no number), the table up to the next "@", and the rest, which may itself hold "@", as the
// database. Empty when either "@" is missing or the table or database is empty.
std::optional<TSQLiteTableItem> ParseSQLiteTableItem(std::string_view AItem);

struct TSQLiteShredResult {
    bool Done = false;
    // Why it failed: the step and SQLite's or the system's reason.
    std::string Reason;
    // A stop request ended it with the database as it was.
    bool Interrupted = false;
};

// The worker's handler for "sqlite3table" items: deletes the rows of the table that nothing else
// refers to, then rebuilds the database so neither they nor rows deleted earlier can be read back
// from the file, its journal or log, or the blocks the file system got back from them. Done when
// no such row is left; a database that is no longer there fails with ItemNotFoundText(), and one
// whose files are not all regular files fails with the reason, without being opened.
//
// A history item then removes the removed pages from the index databases beside the history, each
// in a transaction of its own after the history committed; an index that cannot be cleaned (not
// usable, in use, unreadable, or the bookmarks that keep its icons unknown) makes the item fail
// with a reason that says the history itself was cleaned and which index still holds addresses.
// A request on ASTOP ends a running statement: before the history committed, the item is
// Interrupted and the database as it was.
[[nodiscard]] TSQLiteShredResult CleanSQLiteTableItem(const std::string& AText, std::stop_token AStop);
[[nodiscard]] TSQLiteShredResult CleanSQLiteTableItem(const std::string& AText);
// The same, answering only whether it is done.
bool ShredSQLiteTableItem(const std::string& AText);

// The text shown for a database listed without its count: a crashed writer's journal that cannot be
// read stands in the way of reading it.
std::string SQLiteCountUnknownText();

// What a start did with a database an earlier run left deleted and committed but not rebuilt.
struct TDatabaseFinishedAtStart {
    enum class TOutcome { Finished, InUse, Failed, Gone };
    std::string Database;
    TOutcome Outcome = TOutcome::Failed;
    TSQLiteHolder Holder; // InUse: who holds it
    std::string Problem;  // Failed: the step and the reason
};
// Finishes every database the record of those in hand names (and no other): rebuilt through the
// wiping layer, so its free pages and any journal or write-ahead log an end left lose the removed
// rows. One another program holds is left named for a later start; the rest are forgotten. Each is
// logged. Gone databases are not returned.
[[nodiscard]] std::vector<TDatabaseFinishedAtStart> FinishDatabasesLeftInHand();
// What the start-up step finished, for the results page; taken once.
[[nodiscard]] std::vector<TDatabaseFinishedAtStart> TakeDatabasesFinishedAtStart();
// The status text of AOUTCOME in the program's language (made when shown: the start-up step runs
// before the language is chosen).
[[nodiscard]] std::string DatabaseFinishedAtStartText(const TDatabaseFinishedAtStart& AOutcome);
// Called after each commit of a database item, before its rebuild. Empty: nothing.
void SetAfterCommitHookForTesting(std::function<void()> AHook);

// Installs and removes the handler for "sqlite3table" items in the worker; the start-up first
// finishes what an earlier run left (FinishDatabasesLeftInHand).
void ShredderTemplatesSQLiteStartup();
void ShredderTemplatesSQLiteTeardown();
