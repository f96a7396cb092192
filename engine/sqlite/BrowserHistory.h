#pragma once

// The rest of a browser's history around its table of pages: when the rows of the pages table are
// deleted, the visits, search terms, segments, annotations and whatever else is keyed by a page or
// a visit go with them, and the pages that stay (bookmarked ones) forget their visits. Firefox-family
// places databases ("moz_places") and Chromium-family History databases ("urls") are known; any
// other table has nothing around it.

#include "engine/sqlite/ChromiumBookmarks.h"
#include "engine/sqlite/SqliteConnection.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The column by which a row in any table says how much other data refers to it (Firefox-family
// places): rows where it is above 0 are kept.
inline constexpr std::string_view kReferenceCountColumn = "foreign_count";

// "FROM table WHERE ..." for the rows of ATable that a clean deletes: all of them, except those other
// data refers to. A row with a reference count above 0 stays; a page of a browser's history also
// stays when a table the browser keeps (bookmarks, keywords: every table with a column naming a
// page that is no part of the history, found in the database's schema) names it,
// whatever its count says and also where the schema has no count. Each condition is a list built
// once, so deleting or counting the rows takes time about linear in the rows, with or without
// indexes.
[[nodiscard]] std::string DeletableRowsOf(TSQLiteDatabase& ADatabase, std::string_view ATable);

// Deletes the history that belongs with the deleted rows of ATable and resets what the kept rows
// still say about visits; the browser's reference count of every kept page is set to what refers
// to it now. Tables and columns a browser version lacks are skipped. Raises TSQLiteError on failure.
void RemoveDependentHistory(TSQLiteDatabase& ADatabase, std::string_view ATable);

// How many rows of that history are still there: 0 once RemoveDependentHistory has done its work.
[[nodiscard]] std::int64_t CountDependentHistoryLeft(TSQLiteDatabase& ADatabase, std::string_view ATable);

// The databases beside a browser's history that index its pages by address: Firefox-family
// "favicons.sqlite" beside "places.sqlite", Chromium-family "Favicons" and "Top Sites" beside
// "History". After the history loses pages, they lose them too: a page's address stays only where
// a kept page (and, for icons, a bookmark) still has it.
struct THistoryIndex {
    std::string Database; // its path
    std::string_view Name; // for messages: "favicons", "top sites"
    // Whether the browser's bookmarks keep their entries (icons do; the list of most visited sites
    // is history only).
    bool KeptByBookmarks = false;
    // Why the item cannot clean this index (a link that is not followed, say); empty when it can.
    std::string Unusable;
};

// The index databases of the history database AHistory whose pages table is ATable: every one that
// is there, each where it really is (a link the user made to it is followed, see LocateDatabase),
// and with Unusable set when it cannot be cleaned (a link not followed, not a regular file). Empty
// for any other table.
[[nodiscard]] std::vector<THistoryIndex> HistoryIndexes(const std::string& AHistory, std::string_view ATable);

// The pages an index database keeps are gathered in a temporary table of its connection: on disk in
// the temporary files of the connection's file layer, so memory stays bounded by SQLite's page
// cache whatever the size of the history. StartKeptPages makes it empty.
void StartKeptPages(TSQLiteDatabase& AIndex);
// Adds the addresses of the pages ATable of AHISTORY still holds (read after the history item has
// committed), row by row.
void AddKeptPagesOfHistory(TSQLiteDatabase& AIndex, TSQLiteDatabase& AHistory, std::string_view ATable);
// Adds the addresses the browser's bookmarks name, for a Chromium-family history: read from the
// "Bookmarks" file beside AHISTORY as they come. Known without adding any for other tables and
// where there is no such file; unknown (with the reason) where it cannot all be read.
[[nodiscard]] TBookmarksReading AddBookmarkedPages(TSQLiteDatabase& AIndex, const std::string& AHistory,
                                                   std::string_view ATable);

// Deletes from the index database AIndex every entry of a page whose address is not among the kept
// pages, then what only such entries used (icons, their images). Each rule takes time about linear
// in the rows, whatever indexes the file has; every change runs with a conflict resolution of its
// own. Raises TSQLiteError on failure.
void RemovePagesNotKept(TSQLiteDatabase& AIndex);
// How many such entries are still there: 0 once RemovePagesNotKept has done its work (on the same
// connection, with the same kept pages).
[[nodiscard]] std::int64_t CountPagesNotKept(TSQLiteDatabase& AIndex);
