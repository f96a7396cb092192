#pragma once

// The rest of a browser's history around its table of pages: when the rows of the pages table are
// deleted, the visits, search terms, segments, annotations and whatever else is keyed by a page or
// a visit go with them, and the pages that stay (bookmarked ones) forget their visits. Firefox-family
// places databases ("moz_places") and Chromium-family History databases ("urls") are known; any
// other table has nothing around it.

#include "engine/sqlite/SqliteConnection.h"

#include <cstdint>
#include <string_view>

// Deletes the history that belongs with the deleted rows of ATable and resets what the kept rows
// still say about visits. Tables and columns a browser version lacks are skipped. Raises
// TSQLiteError on failure.
void RemoveDependentHistory(TSQLiteDatabase& ADatabase, std::string_view ATable);

// How many rows of that history are still there: 0 once RemoveDependentHistory has done its work.
[[nodiscard]] std::int64_t CountDependentHistoryLeft(TSQLiteDatabase& ADatabase, std::string_view ATable);
