#include "engine/sqlite/BrowserHistory.h"

#include "engine/items/ReasonText.h"
#include "engine/sqlite/DatabaseFiles.h"

#include <algorithm>
#include <filesystem>
#include <sqlite3.h>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace {

// Rows whose COLUMN no longer names a row of PARENT (by PARENT_COLUMN). TABLE "*" stands for every
// table with such a column, so tables a later browser version adds go too.
struct TKeyedRows {
    std::string_view Table;
    std::string_view Column;
    std::string_view Parent;
    std::string_view ParentColumn;
};

// A column of the kept pages that tells of their visits, and the value it gets.
struct TResetColumn {
    std::string_view Table;
    std::string_view Column;
    std::string_view Value;
};

// The browser's count of what refers to a page, and the columns it counts.
struct TReferenceCounter {
    std::string_view Column;
    std::vector<std::pair<std::string_view, std::string_view>> Sources; // table, column
};

struct THistorySchema {
    std::string_view PagesTable;
    // Emptied whole: history means all of it, the visits of kept (bookmarked) pages included.
    std::vector<std::string_view> WholeTables;
    std::vector<TKeyedRows> Keyed;
    std::vector<TResetColumn> Resets;
    // Columns by which rows of other tables name a page. A table that has one and is no part of
    // the history (neither emptied whole nor taken along) keeps the pages it names: bookmarks,
    // keywords, and whatever a later browser version adds.
    std::vector<std::string_view> ReferenceColumns;
    // Tables keyed by a page that belong to its history: their rows go with the page.
    std::vector<std::string_view> TakenAlong;
    // Empty Column: none.
    TReferenceCounter Counter;
};

const std::vector<THistorySchema>& Schemas()
{
    static const std::vector<THistorySchema> schemas{
        {"moz_places",
         {"moz_historyvisits", "moz_historyvisits_extra", "moz_inputhistory", "moz_places_metadata",
          "moz_places_metadata_search_queries", "moz_newtab_shortcuts_interaction"},
         {{"*", "place_id", "moz_places", "id"}, {"moz_origins", "id", "moz_places", "origin_id"}},
         // The browser works out the ranking of what is left anew.
         {{"moz_places", "visit_count", "0"},
          {"moz_places", "last_visit_date", "NULL"},
          {"moz_places", "typed", "0"},
          {"moz_places", "recalc_frecency", "1"},
          {"moz_places", "alt_frecency", "NULL"},
          {"moz_places", "recalc_alt_frecency", "1"},
          {"moz_origins", "recalc_frecency", "1"},
          {"moz_origins", "alt_frecency", "NULL"},
          {"moz_origins", "recalc_alt_frecency", "1"}},
         {"place_id", "fk"},
         // Page annotations hold the downloads of the history (where a file from the page went):
         // the browser's own history removal takes them along with the page.
         {"moz_annos", "moz_places_extra", "moz_session_to_places", "moz_places_metadata_snapshots",
          "moz_places_metadata_snapshots_extra", "moz_places_metadata_groups_to_snapshots"},
         // What the browser's own maintenance counts: bookmarks and keywords.
         {"foreign_count", {{"moz_bookmarks", "fk"}, {"moz_keywords", "place_id"}}}},
        {"urls",
         {"visits", "visit_source", "keyword_search_terms", "segments", "segment_usage", "content_annotations",
          "context_annotations", "clusters", "clusters_and_visits", "cluster_keywords", "cluster_visit_duplicates",
          "visited_links", "history_sync_metadata", "typed_url_sync_metadata", "journeys", "journey_history_entries",
          "journey_continuation_queries", "journey_sync_metadata"},
         {{"*", "url_id", "urls", "id"}, {"*", "visit_id", "visits", "id"}},
         {{"urls", "visit_count", "0"}, {"urls", "typed_count", "0"}, {"urls", "last_visit_time", "0"}},
         // Bookmarks live in a file of their own: nothing in the database keeps a page.
         {},
         {},
         {}},
    };
    return schemas;
}

const THistorySchema* SchemaOf(std::string_view table)
{
    for (const THistorySchema& schema : Schemas()) {
        if (schema.PagesTable == table)
            return &schema;
    }
    return nullptr;
}


// "(SELECT column FROM table WHERE column IS NOT NULL)". A value is looked up in it the way "NOT IN"
// does with a list that does not depend on the row: SQLite builds it once, indexed, so a lookup
// costs the same whether or not the table has an index on that column, and time stays about
// linear in the rows. (A NULL in the list would make every "NOT IN" unknown, hence the filter.)
std::string NonNullValues(std::string_view table, std::string_view column)
{
    const std::string quoted = QuoteSQLiteIdentifier(column);
    return "(SELECT " + quoted + " FROM " + QuoteSQLiteIdentifier(table) + " WHERE " + quoted + " IS NOT NULL)";
}

bool Listed(const std::vector<std::string_view>& names, std::string_view name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The tables with COLUMN, other than EXCEPT.
std::vector<std::string> TablesWithColumn(TSQLiteDatabase& database, std::string_view column, std::string_view except)
{
    TSQLiteStatement statement =
        database.Prepare("SELECT m.name FROM sqlite_master AS m JOIN pragma_table_info(m.name) AS c "
                         "WHERE m.type='table' AND m.name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
                         "AND lower(c.name)=lower(?1) AND m.name<>?2 ORDER BY m.name");
    statement.BindText(1, column);
    statement.BindText(2, except);
    std::vector<std::string> tables;
    while (statement.Step())
        tables.push_back(statement.ColumnText(0));
    return tables;
}

// "FROM table WHERE ..." for every set of rows the history takes along, in the order they go.
std::vector<std::string> DependentRowSets(TSQLiteDatabase& database, const THistorySchema& schema)
{
    std::vector<std::string> sets;
    for (const std::string_view table : schema.WholeTables) {
        if (database.HasTable(table))
            sets.push_back("FROM " + QuoteSQLiteIdentifier(table));
    }
    for (const TKeyedRows& keyed : schema.Keyed) {
        if (!database.HasTable(keyed.Parent) || !database.HasColumn(keyed.Parent, keyed.ParentColumn))
            continue;
        std::vector<std::string> tables;
        if (keyed.Table == "*")
            tables = TablesWithColumn(database, keyed.Column, keyed.Parent);
        else if (database.HasTable(keyed.Table) && database.HasColumn(keyed.Table, keyed.Column))
            tables.emplace_back(keyed.Table);
        const std::string column = QuoteSQLiteIdentifier(keyed.Column);
        for (const std::string& table : tables) {
            sets.push_back("FROM " + QuoteSQLiteIdentifier(table) + " WHERE " + column + " IS NOT NULL AND " +
                           column + " NOT IN " + NonNullValues(keyed.Parent, keyed.ParentColumn));
        }
    }
    return sets;
}

// Refuses a view that may stand in for a table keeping pages of SCHEMA: the cleaning connection
// never runs what a view stores, so which pages it names cannot be known.
void RefuseKeepingViews(TSQLiteDatabase& database, const THistorySchema& schema)
{
    TSQLiteStatement views = database.Prepare(
        "SELECT name FROM sqlite_master WHERE type='view' AND instr(lower(sql), lower(?1)) > 0 ORDER BY name");
    for (const std::string_view column : schema.ReferenceColumns) {
        views.BindText(1, column);
        if (views.Step())
            throw TSQLiteError(SQLITE_ERROR, FilledReasonText("the view %s may name pages to keep, and views are not run",
                                                              views.ColumnText(0)));
        views.Reset();
    }
}

// Every (table, column) of the database that keeps a page of SCHEMA.
std::vector<std::pair<std::string, std::string>> Keepers(TSQLiteDatabase& database, const THistorySchema& schema)
{
    RefuseKeepingViews(database, schema);
    std::vector<std::pair<std::string, std::string>> keepers;
    for (const std::string_view column : schema.ReferenceColumns) {
        for (std::string& table : TablesWithColumn(database, column, schema.PagesTable)) {
            if (!Listed(schema.WholeTables, table) && !Listed(schema.TakenAlong, table))
                keepers.emplace_back(std::move(table), column);
        }
    }
    return keepers;
}

// Sets the browser's reference count of every page to what the database holds, so a stale count
// (0 while a bookmark names the page) does not let the browser's own expiry remove a kept page.
void RecountReferences(TSQLiteDatabase& database, const THistorySchema& schema)
{
    const TReferenceCounter& counter = schema.Counter;
    if (counter.Column.empty() || !database.HasColumn(schema.PagesTable, counter.Column))
        return;
    std::string references;
    for (const auto& [table, column] : counter.Sources) {
        if (!database.HasTable(table) || !database.HasColumn(table, column))
            continue;
        const std::string quoted = QuoteSQLiteIdentifier(column);
        references += std::string(references.empty() ? "" : " UNION ALL ") + "SELECT " + quoted + " AS id FROM " +
                      QuoteSQLiteIdentifier(table) + " WHERE " + quoted + " IS NOT NULL";
    }
    if (references.empty())
        return;
    const std::string pages = QuoteSQLiteIdentifier(schema.PagesTable);
    const std::string count = QuoteSQLiteIdentifier(counter.Column);
    // Joined by the pages' own key, a lookup per counted page: linear in the rows.
    database.Execute("UPDATE OR ABORT " + pages + " SET " + count + " = counted.n FROM (SELECT id, count(*) AS n FROM (" +
                     references + ") GROUP BY id) AS counted WHERE " + pages + ".\"id\" = counted.id AND " + pages +
                     "." + count + " IS NOT counted.n");
    database.Execute("UPDATE OR ABORT " + pages + " SET " + count + " = 0 WHERE " + count + " IS NOT 0 AND \"id\" NOT IN (" +
                     references + ")");
}

} // namespace

std::string DeletableRowsOf(TSQLiteDatabase& ADatabase, std::string_view ATable)
{
    std::string rows = "FROM " + QuoteSQLiteIdentifier(ATable);
    std::vector<std::string> conditions;
    // The generic mark of a row other data refers to, in any table.
    if (ADatabase.HasColumn(ATable, kReferenceCountColumn))
        conditions.push_back(std::string(kReferenceCountColumn) + " = 0");
    if (const THistorySchema* schema = SchemaOf(ATable)) {
        // Whatever the count says (stale, or no such column in an older schema), a page that
        // something the browser keeps names stays.
        for (const auto& [table, column] : Keepers(ADatabase, *schema))
            conditions.push_back("\"id\" NOT IN " + NonNullValues(table, column));
    }
    for (std::size_t i = 0; i < conditions.size(); ++i)
        rows += (i == 0 ? " WHERE " : " AND ") + conditions[i];
    return rows;
}

void RemoveDependentHistory(TSQLiteDatabase& ADatabase, std::string_view ATable)
{
    const THistorySchema* schema = SchemaOf(ATable);
    if (schema == nullptr)
        return;
    // The sets are SQL, evaluated as each statement runs: a set keyed by a visit sees the visits
    // already gone.
    for (const std::string& rows : DependentRowSets(ADatabase, *schema))
        ADatabase.Execute("DELETE " + rows);
    for (const TResetColumn& reset : schema->Resets) {
        if (ADatabase.HasTable(reset.Table) && ADatabase.HasColumn(reset.Table, reset.Column)) {
            const std::string column = QuoteSQLiteIdentifier(reset.Column);
            ADatabase.Execute("UPDATE OR ABORT " + QuoteSQLiteIdentifier(reset.Table) + " SET " + column + " = " +
                              std::string(reset.Value) + " WHERE " + column + " IS NOT " + std::string(reset.Value));
        }
    }
    RecountReferences(ADatabase, *schema);
}

std::int64_t CountDependentHistoryLeft(TSQLiteDatabase& ADatabase, std::string_view ATable)
{
    const THistorySchema* schema = SchemaOf(ATable);
    if (schema == nullptr)
        return 0;
    std::int64_t left = 0;
    for (const std::string& rows : DependentRowSets(ADatabase, *schema))
        left += ADatabase.QueryInt64("SELECT count(*) " + rows);
    return left;
}

namespace {

struct TIndexFile {
    std::string_view PagesTable; // of the history beside it
    std::string_view FileName;
    std::string_view Name;
    bool KeptByBookmarks;
};

constexpr TIndexFile kIndexFiles[] = {
    {"moz_places", "favicons.sqlite", "favicons", true},
    {"urls", "Favicons", "favicons", true},
    {"urls", "Top Sites", "top sites", false},
};

// Rows of an index that go: those of a page not kept, and then what only they used. Each set is
// evaluated as its statement runs, so an icon sees the mappings already gone. A set applies where
// its tables are there (Firefox's and Chromium's names differ, so one list serves both).
//
// Every lookup is either by the key of a temporary table of this program's own or "NOT IN" a list
// that does not depend on the row, which SQLite builds once, indexed: no rule scans a table per
// row, whatever indexes the file has, so time stays about linear in the rows.
struct TIndexRows {
    std::string_view Table;
    std::string_view Parent; // another table the condition reads; empty: none
    std::string_view Condition;
};

// The site of the address in COLUMN, as a SQL expression: its scheme, host and port up to the first
// "/" after "://", with that "/" ("https://host/"); NULL for an address without "://".
std::string SiteOf(std::string_view column)
{
    const std::string c(column);
    const std::string afterScheme = "substr(" + c + ", instr(" + c + ", '://') + 3)";
    return "(CASE WHEN instr(" + c + ", '://') = 0 THEN NULL WHEN instr(" + afterScheme + ", '/') = 0 THEN " + c +
           " || '/' ELSE substr(" + c + ", 1, instr(" + c + ", '://') + 2 + instr(" + afterScheme + ", '/')) END)";
}

const std::vector<TIndexRows>& IndexRows()
{
    static const std::string rootIcons =
        "(moz_icons.id IS NULL OR moz_icons.id NOT IN (SELECT icon_id FROM moz_icons_to_pages WHERE icon_id IS NOT "
        "NULL)) AND NOT (ifnull(moz_icons.root, 0) = 1 AND ifnull(" +
        SiteOf("moz_icons.icon_url") + " IN (SELECT site FROM temp.kept_sites), 0))";
    static const std::vector<TIndexRows> rows{
        {"moz_pages_w_icons", "",
         "NOT EXISTS (SELECT 1 FROM temp.kept_pages AS k WHERE k.url = moz_pages_w_icons.page_url)"},
        {"moz_icons_to_pages", "moz_pages_w_icons",
         "page_id IS NULL OR page_id NOT IN (SELECT id FROM moz_pages_w_icons WHERE id IS NOT NULL)"},
        // A site's root icon ("/favicon.ico") serves every page of the site without a mapping: it
        // stays while a kept page is on that site.
        {"moz_icons", "moz_icons_to_pages", rootIcons},
        {"icon_mapping", "", "NOT EXISTS (SELECT 1 FROM temp.kept_pages AS k WHERE k.url = icon_mapping.page_url)"},
        {"favicons", "icon_mapping",
         "id IS NULL OR id NOT IN (SELECT icon_id FROM icon_mapping WHERE icon_id IS NOT NULL)"},
        {"favicon_bitmaps", "favicons",
         "icon_id IS NULL OR icon_id NOT IN (SELECT id FROM favicons WHERE id IS NOT NULL)"},
        {"top_sites", "", "NOT EXISTS (SELECT 1 FROM temp.kept_pages AS k WHERE k.url = top_sites.url)"},
    };
    return rows;
}

std::vector<std::string> IndexRowSets(TSQLiteDatabase& database)
{
    std::vector<std::string> sets;
    for (const TIndexRows& rows : IndexRows()) {
        if (database.HasTable(rows.Table) && (rows.Parent.empty() || database.HasTable(rows.Parent)))
            sets.push_back("FROM " + QuoteSQLiteIdentifier(rows.Table) + " WHERE " + std::string(rows.Condition));
    }
    return sets;
}

} // namespace

std::vector<THistoryIndex> HistoryIndexes(const std::string& AHistory, std::string_view ATable)
{
    std::vector<THistoryIndex> indexes;
    const std::filesystem::path folder = std::filesystem::path(AHistory).parent_path();
    for (const TIndexFile& file : kIndexFiles) {
        const std::string path = (folder / file.FileName).string();
        if (file.PagesTable != ATable)
            continue;
        struct stat status {};
        if (lstat(path.c_str(), &status) != 0)
            continue;
        THistoryIndex index{path, file.Name, file.KeptByBookmarks, {}};
        const TDatabaseLocation location = LocateDatabase(path);
        if (location.Path.empty())
            index.Unusable = location.Refused;
        else if (const auto unusable = UnusableSQLiteFiles(location.Path))
            index.Unusable = *unusable;
        else
            index.Database = location.Path;
        indexes.push_back(std::move(index));
    }
    return indexes;
}

void StartKeptPages(TSQLiteDatabase& AIndex)
{
    AIndex.Execute("CREATE TEMP TABLE IF NOT EXISTS kept_pages (url TEXT PRIMARY KEY) WITHOUT ROWID");
    AIndex.Execute("DELETE FROM temp.kept_pages");
}

void AddKeptPagesOfHistory(TSQLiteDatabase& AIndex, TSQLiteDatabase& AHistory, std::string_view ATable)
{
    if (SchemaOf(ATable) == nullptr || !AHistory.HasColumn(ATable, "url"))
        return;
    TSQLiteStatement pages =
        AHistory.Prepare("SELECT url FROM " + QuoteSQLiteIdentifier(ATable) + " WHERE url IS NOT NULL");
    TSQLiteStatement insert = AIndex.Prepare("INSERT OR IGNORE INTO temp.kept_pages (url) VALUES (?1)");
    while (pages.Step()) {
        insert.BindText(1, pages.ColumnText(0));
        insert.Step();
        insert.Reset();
    }
}

TBookmarksReading AddBookmarkedPages(TSQLiteDatabase& AIndex, const std::string& AHistory, std::string_view ATable)
{
    if (ATable != "urls")
        return {true, {}};
    TSQLiteStatement insert = AIndex.Prepare("INSERT OR IGNORE INTO temp.kept_pages (url) VALUES (?1)");
    const std::string path = (std::filesystem::path(AHistory).parent_path() / "Bookmarks").string();
    return ReadChromiumBookmarksFile(path, [&insert](std::string_view address) {
        insert.BindText(1, address);
        insert.Step();
        insert.Reset();
    });
}

void RemovePagesNotKept(TSQLiteDatabase& AIndex)
{
    // The sites of the kept pages, for the root-icon rule: a set built once.
    if (AIndex.HasTable("moz_icons")) {
        AIndex.Execute("CREATE TEMP TABLE IF NOT EXISTS kept_sites (site TEXT PRIMARY KEY) WITHOUT ROWID");
        AIndex.Execute("DELETE FROM temp.kept_sites");
        AIndex.Execute("INSERT OR IGNORE INTO temp.kept_sites (site) SELECT site FROM (SELECT " + SiteOf("url") +
                       " AS site FROM temp.kept_pages) WHERE site IS NOT NULL");
    }
    for (const std::string& rows : IndexRowSets(AIndex))
        AIndex.Execute("DELETE " + rows);
}

std::int64_t CountPagesNotKept(TSQLiteDatabase& AIndex)
{
    std::int64_t left = 0;
    for (const std::string& rows : IndexRowSets(AIndex))
        left += AIndex.QueryInt64("SELECT count(*) " + rows);
    return left;
}
