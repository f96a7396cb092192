#include "engine/sqlite/BrowserHistory.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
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

struct THistorySchema {
    std::string_view PagesTable;
    // Emptied whole: history means all of it, the visits of kept (bookmarked) pages included.
    std::vector<std::string_view> WholeTables;
    std::vector<TKeyedRows> Keyed;
    std::vector<TResetColumn> Resets;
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
          {"moz_origins", "recalc_alt_frecency", "1"}}},
        {"urls",
         {"visits", "visit_source", "keyword_search_terms", "segments", "segment_usage", "content_annotations",
          "context_annotations", "clusters", "clusters_and_visits", "cluster_keywords", "cluster_visit_duplicates",
          "visited_links", "history_sync_metadata", "typed_url_sync_metadata", "journeys", "journey_history_entries",
          "journey_continuation_queries", "journey_sync_metadata"},
         {{"*", "url_id", "urls", "id"}, {"*", "visit_id", "visits", "id"}},
         {{"urls", "visit_count", "0"}, {"urls", "typed_count", "0"}, {"urls", "last_visit_time", "0"}}},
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
            const std::string quoted = QuoteSQLiteIdentifier(table);
            sets.push_back("FROM " + quoted + " WHERE " + column + " IS NOT NULL AND NOT EXISTS (SELECT 1 FROM " +
                           QuoteSQLiteIdentifier(keyed.Parent) + " AS parent WHERE parent." +
                           QuoteSQLiteIdentifier(keyed.ParentColumn) + " = " + quoted + "." + column + ")");
        }
    }
    return sets;
}

} // namespace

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
            ADatabase.Execute("UPDATE " + QuoteSQLiteIdentifier(reset.Table) + " SET " + column + " = " +
                              std::string(reset.Value) + " WHERE " + column + " IS NOT " + std::string(reset.Value));
        }
    }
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
struct TIndexRows {
    std::string_view Table;
    std::string_view Parent; // another table the condition reads; empty: none
    std::string_view Condition;
};

constexpr TIndexRows kIndexRows[] = {
    {"moz_pages_w_icons", "",
     "NOT EXISTS (SELECT 1 FROM temp.kept_pages AS k WHERE k.url = moz_pages_w_icons.page_url)"},
    {"moz_icons_to_pages", "moz_pages_w_icons",
     "NOT EXISTS (SELECT 1 FROM moz_pages_w_icons AS p WHERE p.id = moz_icons_to_pages.page_id)"},
    // A site's root icon ("/favicon.ico") serves every page of the site without a mapping: it stays
    // while a kept page is on that site.
    {"moz_icons", "moz_icons_to_pages",
     "NOT EXISTS (SELECT 1 FROM moz_icons_to_pages AS m WHERE m.icon_id = moz_icons.id) AND NOT (moz_icons.root = 1 "
     "AND EXISTS (SELECT 1 FROM temp.kept_pages AS k WHERE substr(k.url, 1, length(moz_icons.icon_url) - 11) = "
     "substr(moz_icons.icon_url, 1, length(moz_icons.icon_url) - 11)))"},
    {"icon_mapping", "", "NOT EXISTS (SELECT 1 FROM temp.kept_pages AS k WHERE k.url = icon_mapping.page_url)"},
    {"favicons", "icon_mapping", "NOT EXISTS (SELECT 1 FROM icon_mapping AS m WHERE m.icon_id = favicons.id)"},
    {"favicon_bitmaps", "favicons", "NOT EXISTS (SELECT 1 FROM favicons AS f WHERE f.id = favicon_bitmaps.icon_id)"},
    {"top_sites", "", "NOT EXISTS (SELECT 1 FROM temp.kept_pages AS k WHERE k.url = top_sites.url)"},
};

std::vector<std::string> IndexRowSets(TSQLiteDatabase& database)
{
    std::vector<std::string> sets;
    for (const TIndexRows& rows : kIndexRows) {
        if (database.HasTable(rows.Table) && (rows.Parent.empty() || database.HasTable(rows.Parent)))
            sets.push_back("FROM " + QuoteSQLiteIdentifier(rows.Table) + " WHERE " + std::string(rows.Condition));
    }
    return sets;
}

bool IsRegularFile(const std::string& path)
{
    struct stat status {};
    return lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

void CollectBookmarkUrls(const nlohmann::json& node, std::vector<std::string>& urls)
{
    if (node.is_object()) {
        const auto type = node.find("type");
        const auto url = node.find("url");
        if (type != node.end() && *type == "url" && url != node.end() && url->is_string())
            urls.push_back(url->get<std::string>());
        for (const auto& [key, child] : node.items())
            CollectBookmarkUrls(child, urls);
    } else if (node.is_array()) {
        for (const auto& child : node)
            CollectBookmarkUrls(child, urls);
    }
}

} // namespace

std::vector<THistoryIndex> HistoryIndexes(const std::string& AHistory, std::string_view ATable)
{
    std::vector<THistoryIndex> indexes;
    const std::filesystem::path folder = std::filesystem::path(AHistory).parent_path();
    for (const TIndexFile& file : kIndexFiles) {
        const std::string path = (folder / file.FileName).string();
        if (file.PagesTable == ATable && IsRegularFile(path))
            indexes.push_back({path, file.Name, file.KeptByBookmarks});
    }
    return indexes;
}

std::vector<std::string> KeptPageAddresses(TSQLiteDatabase& ADatabase, std::string_view ATable)
{
    std::vector<std::string> urls;
    if (SchemaOf(ATable) == nullptr || !ADatabase.HasColumn(ATable, "url"))
        return urls;
    TSQLiteStatement statement =
        ADatabase.Prepare("SELECT url FROM " + QuoteSQLiteIdentifier(ATable) + " WHERE url IS NOT NULL");
    while (statement.Step())
        urls.push_back(statement.ColumnText(0));
    return urls;
}

std::vector<std::string> BookmarkedAddresses(const std::string& AHistory, std::string_view ATable)
{
    std::vector<std::string> urls;
    if (ATable != "urls")
        return urls;
    const std::string path = (std::filesystem::path(AHistory).parent_path() / "Bookmarks").string();
    if (!IsRegularFile(path))
        return urls;
    std::ifstream in(path, std::ios::binary);
    const nlohmann::json bookmarks = nlohmann::json::parse(in, nullptr, false);
    if (!bookmarks.is_discarded())
        CollectBookmarkUrls(bookmarks, urls);
    return urls;
}

void RemovePagesNotKept(TSQLiteDatabase& AIndex, const std::vector<std::string>& AKept)
{
    AIndex.Execute("CREATE TEMP TABLE IF NOT EXISTS kept_pages (url TEXT PRIMARY KEY) WITHOUT ROWID");
    AIndex.Execute("DELETE FROM temp.kept_pages");
    {
        TSQLiteStatement insert = AIndex.Prepare("INSERT OR IGNORE INTO temp.kept_pages (url) VALUES (?1)");
        for (const std::string& url : AKept) {
            insert.BindText(1, url);
            insert.Step();
            insert.Reset();
        }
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
